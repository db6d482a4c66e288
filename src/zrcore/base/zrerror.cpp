// The per-thread Error record and the process-wide message outlets.
#include "zrcore/base/zrerror.h"
#include "zrcore/base/zroutputhooks.h"

#include <pthread.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// ---- process-wide state -------------------------------------------------------------

namespace {

zrExitHook g_exitHook = nullptr;
zrWarnHook g_warnHook = nullptr;
zrQuestionHook g_questionHook = nullptr;
zrLineHook g_lineHook = nullptr;

std::atomic<bool> g_syntaxFlag{false};
std::atomic<int> g_syntaxCount{0};
// Bounded: a file full of bad lines cannot make the record grow without end.
constexpr size_t kSyntaxTextLimit = 4000;
thread_local std::string t_syntaxText;

// The thread that loads the library is the main thread.  Recorded before any
// static object of the library is built, so that every later static
// constructor already sees it.
pthread_t g_mainThread;
bool g_mainThreadSet = false;

__attribute__((constructor(101))) void recordMainThread()
{
    g_mainThread = pthread_self();
    g_mainThreadSet = true;
}

const int kMessageLimit = 65536;  // longest text one set may append
const int kLineChunk = 4095;      // longest piece one line-hook call carries
const int kShortText = 512;       // exitfn, warnfn, zrWarnfn keep 511 characters

// Formats into a growable text: never fails for a long text.
std::string vformatText(const char* format, va_list ap)
{
    char small[1024];
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(small, sizeof small, format ? format : "", ap);
    if (n < 0) {
        va_end(ap2);
        return std::string();
    }
    if (n < (int)sizeof small) {
        va_end(ap2);
        return std::string(small, n);
    }
    std::string big((size_t)n + 1, '\0');
    std::vsnprintf(&big[0], big.size(), format, ap2);
    va_end(ap2);
    big.resize(n);
    return big;
}

// Formats into a fixed buffer of kShortText bytes (the text is cut at 511).
void vformatShort(char (&buf)[kShortText], const char* format, va_list ap)
{
    int n = std::vsnprintf(buf, sizeof buf, format ? format : "", ap);
    if (n < 0) buf[0] = 0;
}

// Text written to standard error by an outlet whose window hook may not be
// called on this thread.
void toStderr(const char* text)
{
    std::fputs(text, stderr);
    size_t n = std::strlen(text);
    if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
}

void warningBeep()
{
    // No audible warning on this platform; the window hook draws attention.
}

// The error-display outlet: the hook on the main thread, standard error on
// other threads while a hook is installed, standard output without hook.
void showErrorText(const char* text)
{
    warningBeep();
    if (_errorDisplayHook) {
        if (zrIsMainThread())
            _errorDisplayHook(text);
        else
            toStderr(text);
    } else {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
}

// What the display shows for a record holding code (not 0): the unit line
// when a unit is named, the syntax notice, then the message.
void appendRecordText(std::string& out, int code, const char* unit, const char* message)
{
    if (unit && *unit) {
        out += "ERROR " + std::to_string(code) + " in unit ";
        out += unit;
        out += "()\n";
    }
    if (code == ZRERR_SYNTAX) out += "Syntax error - see Message Window\n";
    if (message) {
        out += message;
        out += '\n';
    }
}

void linePiece(int kind, const char* text)
{
    if (g_lineHook) {
        g_lineHook(kind, text);
    } else {
        std::fputs(text, stdout);
    }
}

Error* loadingThreadRecord()
{
    // Never destroyed: static destructors of other units may still report.
    static Error* rec = new Error;
    return rec;
}

thread_local Error* t_errorSlot = nullptr;

}  // namespace

zrErrorDisplayHook _errorDisplayHook = nullptr;

ZRString zrProgTitle;
ZRString zrApplicationInfo;
ZRString zrMuString("\xB5");
ZRString zrDegreesString("\xB0");
ZRString zrMicronsString("\xB5m");
ZRString zrDegreesCString(
    "\xB0"
    "C");

__attribute__((weak)) bool zrIsMainThread() { return g_mainThreadSet && pthread_equal(pthread_self(), g_mainThread); }

Error& zrerr()
{
    if (!t_errorSlot) {
        if (zrIsMainThread()) {
            t_errorSlot = loadingThreadRecord();
        } else {
            thread_local Error own;
            t_errorSlot = &own;
        }
    }
    return *t_errorSlot;
}

Error* zrBindErrorRecord(Error* rec)
{
    Error* prev = t_errorSlot;
    t_errorSlot = rec;
    return prev;
}

// ---- Error ----------------------------------------------------------------------------

Error::Error() : detail(0), unit(nullptr), lockword(0), code(0), message(nullptr), copy(nullptr) { reset(); }

Error::~Error()
{
    std::free(message);
    std::free(copy);
}

void Error::lock()
{
    for (;;) {
        int expected = 0;
        if (lockword.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

void Error::unlock() { lockword.fetch_sub(1, std::memory_order_release); }

void Error::resetLocked()
{
    detail = 0;
    __atomic_store_n(&code, 0, __ATOMIC_RELAXED);
    unit = nullptr;
    std::free(message);
    message = nullptr;
}

void Error::appendLocked(const char* text, int len)
{
    size_t oldlen = message ? std::strlen(message) : 0;
    char* m = static_cast<char*>(std::malloc(oldlen + (size_t)len + 10));
    if (!m) return;  // keep the old message rather than lose it
    if (oldlen) std::memcpy(m, message, oldlen);
    if (len) std::memcpy(m + oldlen, text, len);
    m[oldlen + len] = 0;
    std::free(message);
    message = m;
}

void Error::vset(int newcode, const char* format, va_list ap)
{
    if (newcode == 0) newcode = 1;
    std::string text = vformatText(format, ap);
    // A text that would overrun is cut, with a mark that says so, and goes
    // back to the caller like any other message: a long command or a long
    // reply from a client must never open a window that holds the program.
    if (text.size() >= (size_t)kMessageLimit) {
        char mark[96];
        std::snprintf(mark, sizeof mark, "\n... (message cut: %zu characters in all)\n", text.size());
        const size_t keep = (size_t)kMessageLimit - 1 - std::strlen(mark);
        text.resize(keep);
        text += mark;
    }

    lock();
    if (code == ZRERR_CANCEL) {
        unlock();
        return;
    }
    appendLocked(text.data(), (int)text.size());
    if (code == 0) __atomic_store_n(&code, newcode, __ATOMIC_RELAXED);
    unlock();
}

void Error::set(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vset(1, format, ap);
    va_end(ap);
}

void Error::set(int newcode, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vset(newcode, format, ap);
    va_end(ap);
}

void Error::reset()
{
    lock();
    resetLocked();
    unlock();
}

const char* Error::chars() const { return message ? message : ""; }

const char* Error::chars(bool r)
{
    if (!r) return chars();
    lock();
    std::free(copy);
    const char* m = message ? message : "";
    size_t n = std::strlen(m);
    copy = static_cast<char*>(std::malloc(n + 1));
    if (copy) std::memcpy(copy, m, n + 1);
    resetLocked();
    unlock();
    return copy ? copy : "";
}

void Error::display(int r)
{
    std::string text;
    lock();
    int remembered = code;
    // While the text is shown (a modal window runs an event loop), code on
    // this thread must see no pending error.
    __atomic_store_n(&code, 0, __ATOMIC_RELAXED);
    if (remembered != 0) appendRecordText(text, remembered, unit, message);
    unlock();

    if (remembered != 0 && !text.empty()) showErrorText(text.c_str());

    lock();
    __atomic_store_n(&code, remembered, __ATOMIC_RELAXED);
    if (r) resetLocked();
    unlock();
}

void Error::transferto(Error& target)
{
    if (&target == this) return;
    lock();
    char* m = message;
    message = nullptr;
    int c = code, d = detail;
    resetLocked();
    unlock();

    if (c != 0) {
        target.lock();
        // A cancelled record stays cancelled: nothing reaches it until reset.
        if (target.code != ZRERR_CANCEL) {
            if (m) target.appendLocked(m, (int)std::strlen(m));
            __atomic_store_n(&target.code, c, __ATOMIC_RELAXED);
            target.detail = d;
        }
        target.unlock();
    }
    std::free(m);
}

// ---- free functions --------------------------------------------------------------------

void CodeError(const char* text, const char* file, int line)
{
    const char* name = file;
    if (file && *file) {
        const char* slash = std::strrchr(file, '/');
        const char* back = std::strrchr(file, '\\');
        const char* sep = slash > back ? slash : back;
        if (sep)
            name = sep + 1;
        else if (std::isalpha((unsigned char)file[0]) && file[1] == ':')
            name = file + 2;
    }
    zrerr().set(ZRERR_CODE, "Code Error: %s\nAt %s:%d\nPlease contact Veltrane", text ? text : "",
                name ? name : "(null)", line);
}

void exitfn(const char* text, int status)
{
    if (!text) text = "";
    if (g_exitHook) {
        if (zrIsMainThread()) {
            g_exitHook(text, status);
            return;
        }
        // A window cannot be shown from this thread: report and end here.
        toStderr(text);
        std::fflush(stdout);
        std::_Exit(status);
    }
    std::fputs(text, stdout);
    std::fflush(stdout);
    if (zrIsMainThread()) std::exit(status);
    // Other threads still run: end without running static destructors under them.
    std::fflush(stderr);
    std::_Exit(status);
}

void exitfn(int status, const char* format, ...)
{
    char buf[kShortText];
    va_list ap;
    va_start(ap, format);
    vformatShort(buf, format, ap);
    va_end(ap);
    exitfn(buf, status);
}

void warnfn(const char* format, ...)
{
    char buf[kShortText];
    va_list ap;
    va_start(ap, format);
    vformatShort(buf, format, ap);
    va_end(ap);
    if (g_warnHook) {
        if (zrIsMainThread())
            g_warnHook(buf);
        else
            toStderr(buf);
        return;
    }
    std::fputs(buf, stdout);
    std::fputs("press any key to continue...", stdout);
    std::fflush(stdout);
}

bool zrWarnfn(int style, const char* format, ...)
{
    char buf[kShortText];
    va_list ap;
    va_start(ap, format);
    vformatShort(buf, format, ap);
    va_end(ap);
    if (g_questionHook) {
        if (zrIsMainThread()) return g_questionHook(style, buf);
        toStderr(buf);
        return true;  // as without a window: nobody can be asked on this thread
    }
    std::fputs(buf, stdout);
    std::fputs("press any key to continue...", stdout);
    std::fflush(stdout);
    return true;
}

namespace {
// Hands text to the line outlet one line at a time; a line longer than the
// chunk size goes in several pieces that the receiver joins.
void emitLines(int kind, std::string& text)
{
    size_t start = 0, n = text.size();
    while (start < n) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string::npos ? n : nl + 1;
        while (end - start > (size_t)kLineChunk) {
            std::string piece = text.substr(start, kLineChunk);
            linePiece(kind, piece.c_str());
            start += kLineChunk;
        }
        std::string piece = text.substr(start, end - start);
        linePiece(kind, piece.c_str());
        start = end;
    }
    if (!g_lineHook) std::fflush(stdout);
}
}  // namespace

int vlprintf(int kind, const char* format, va_list ap)
{
    std::string text = vformatText(format, ap);
    emitLines(kind, text);
    return (int)text.size();
}

int lprintf(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = vlprintf(0, format, ap);
    va_end(ap);
    return n;
}

int wlprintf(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = vlprintf(1, format, ap);
    va_end(ap);
    return n;
}

void SyntaxErr(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string text = vformatText(format, ap);
    va_end(ap);
    if (t_syntaxText.size() < kSyntaxTextLimit)
        t_syntaxText += text.substr(0, kSyntaxTextLimit - t_syntaxText.size());
    emitLines(1, text);
    g_syntaxCount.fetch_add(1, std::memory_order_relaxed);
    g_syntaxFlag.store(true, std::memory_order_relaxed);
}

void ResetSyntaxErrFlag()
{
    g_syntaxFlag.store(false, std::memory_order_relaxed);
    g_syntaxCount.store(0, std::memory_order_relaxed);
    t_syntaxText.clear();
}
const char* GetSyntaxErrText() { return t_syntaxText.c_str(); }
bool GetSyntaxErrFlag() { return g_syntaxFlag.load(std::memory_order_relaxed); }
int GetSyntaxErrCount() { return g_syntaxCount.load(std::memory_order_relaxed); }

void InitialiseZRUtils(const char* title, const ZRString& version, zrExitHook exitHook, zrWarnHook warnHook,
                       zrQuestionHook questionHook, zrLineHook lineHook, zrErrorDisplayHook errorDisplayHook)
{
    g_exitHook = exitHook;
    g_warnHook = warnHook;
    g_questionHook = questionHook;
    g_lineHook = lineHook;
    _errorDisplayHook = errorDisplayHook;
    zrProgTitle = title;
    zrApplicationInfo = version;
    // The load-time unit texts are single-byte Windows-1252 signs; the
    // displays here are UTF-8, where those bytes are not characters.
    zrMuString = "u";
    zrDegreesString = " degrees";
    zrMicronsString = "um";
    zrDegreesCString = "C";
}

void ClosedownZRutils() {}

zrOutputHooks zrGetOutputHooks()
{
    zrOutputHooks h;
    h.exitHook = g_exitHook;
    h.warnHook = g_warnHook;
    h.questionHook = g_questionHook;
    h.lineHook = g_lineHook;
    h.errorDisplayHook = _errorDisplayHook;
    return h;
}

void zrSetOutputHooks(const zrOutputHooks& h)
{
    g_exitHook = h.exitHook;
    g_warnHook = h.warnHook;
    g_questionHook = h.questionHook;
    g_lineHook = h.lineHook;
    _errorDisplayHook = h.errorDisplayHook;
}

// ---- zrExceptionError ------------------------------------------------------------------

zrExceptionError::zrExceptionError(const char* format, ...) : message(nullptr)
{
    va_list ap;
    va_start(ap, format);
    vformat(format, ap);
    va_end(ap);
}

zrExceptionError::zrExceptionError(const zrExceptionError& x) : message(nullptr)
{
    if (x.message) {
        size_t n = std::strlen(x.message) + 1;
        message = static_cast<char*>(std::malloc(n));
        if (message) std::memcpy(message, x.message, n);
    }
}

zrExceptionError& zrExceptionError::operator=(const zrExceptionError& x)
{
    if (&x != this) {
        char* m = nullptr;
        if (x.message) {
            size_t n = std::strlen(x.message) + 1;
            m = static_cast<char*>(std::malloc(n));
            if (m) std::memcpy(m, x.message, n);
        }
        std::free(message);
        message = m;
    }
    return *this;
}

zrExceptionError::~zrExceptionError() { std::free(message); }

void zrExceptionError::vformat(const char* format, va_list ap)
{
    std::free(message);
    message = nullptr;
    char small[1024];
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(small, sizeof small, format ? format : "", ap);
    if (n < 0) {
        va_end(ap2);
        return;
    }
    if (n < (int)sizeof small) {
        va_end(ap2);
        message = static_cast<char*>(std::malloc((size_t)n + 1));
        if (message) std::memcpy(message, small, (size_t)n + 1);
        return;
    }
    size_t size = 2048;
    while (size <= (size_t)n) size *= 2;
    message = static_cast<char*>(std::malloc(size));
    if (message) std::vsnprintf(message, size, format, ap2);
    va_end(ap2);
}
