// The per-thread Error record and the process-wide message outlets.
//
// Every thread carries one Error record (zrerr()).  A routine that fails
// writes a code and a message into the calling thread's record and returns a
// failure value; callers test the code, pass it up, or show and clear it.
//  - the first code set wins, later texts are appended;
//  - code 503 (cancellation) blocks every further set until reset.
// Messages handed to hooks or written out are never used as format strings.
//
// The outlets (exitfn, warnfn, zrWarnfn, lprintf, wlprintf, SyntaxErr,
// display) write to standard output until InitialiseZRUtils installs hooks.
// Window hooks are only ever called on the main thread: elsewhere the text
// goes to standard error instead (the line hook is the exception: it is
// expected to queue text for the main thread itself).
#ifndef ZRCORE_BASE_ZRERROR_H
#define ZRCORE_BASE_ZRERROR_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <atomic>
#include <cstdarg>

#include "zrcore/base/zrstring.h"

// Error codes used by the core and its callers.
enum {
    ZRERR_NONE = 0,
    ZRERR_GENERAL = 1,
    ZRERR_VERSION = 2,
    ZRERR_OPENFILE = 500,
    ZRERR_SIGNAL = 501,
    ZRERR_CANCEL = 503,
    ZRERR_SYNTAX = 504,
    ZRERR_CODE = 507,
    ZRERR_PLUGIN = 508
};

class Error {
public:
    int detail;        // auxiliary value beside the code; 0 when none
    const char* unit;  // routine in which the error arose (not owned); callers set it

    Error();
    ~Error();
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;

    // printf-style; appends the text; code 1 when the code was 0.  Ignored
    // entirely while the code is 503.
    void set(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The same; gives the code when the code was 0 (first code wins).
    void set(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void vset(int code, const char* format, va_list ap);

    // detail 0, code 0, unit none, message released (the copy is kept).
    void reset();
    // The message, or "" when none; no copy is made.
    const char* chars() const;
    // With true: a copy of the message (valid until the next chars(true) on
    // this record), and the record is reset.
    const char* chars(bool reset);
    const char* chars_and_reset() { return chars(true); }
    int& getErrNoRef() { return code; }
    operator int() const { return __atomic_load_n(&code, __ATOMIC_RELAXED); }

    // Shows the pending error through the error-display hook (or standard
    // output); with r non-zero the record is reset afterwards.
    void display(int r = 1);
    // Moves this record's error into target: message appended as plain text
    // (nothing while target holds 503), target's code and detail replaced by
    // this record's (a target holding 503 keeps it); this record is reset.
    void transferto(Error& target);

private:
    std::atomic<int> lockword;
    int code;
    char* message;
    char* copy;

    void lock();
    void unlock();
    void resetLocked();
    void appendLocked(const char* text, int len);
};

// The calling thread's record.  The loading (main) thread is bound to the
// library's static record; pool workers bind their own with zrBindErrorRecord;
// any other thread gets a record of its own on first use.
Error& zrerr();
// Binds the calling thread's slot to rec (null: back to the thread's own
// record); returns the previous binding.
Error* zrBindErrorRecord(Error* rec);

// True on the thread that loaded the library.
bool zrIsMainThread();

// Internal inconsistency: code 507, "Code Error: %s\nAt %s:%d\nPlease contact
// Veltrane" with the file name cut to its last component.
void CodeError(const char* text, const char* file, int line);
#define ZRCODEERROR(text) CodeError((text), __FILE__, __LINE__)

// Fatal end (texts longer than 511 characters are cut).
void exitfn(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
void exitfn(const char* text, int status);
void warnfn(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool zrWarnfn(int style, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Line-wise output: each call of the line hook carries at most one line,
// ending in "\n" except for a last, unterminated piece.  Kind 0 message,
// kind 1 warning.  Returns the formatted length.
int lprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int wlprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int vlprintf(int kind, const char* format, va_list ap);

// Syntax problems in input text: printed through wlprintf, counted, flagged.
void SyntaxErr(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ResetSyntaxErrFlag();
bool GetSyntaxErrFlag();
int GetSyntaxErrCount();
// The messages of this thread's syntax problems since the flag was last
// reset (at most the first few thousand characters), so that a command
// that read a text can fail with what the reader said.
const char* GetSyntaxErrText();

// Hook types handed to InitialiseZRUtils.
typedef void (*zrExitHook)(const char* text, int status);
typedef void (*zrWarnHook)(const char* text);
typedef bool (*zrQuestionHook)(int style, const char* text);
typedef void (*zrLineHook)(int kind, const char* text);
typedef void (*zrErrorDisplayHook)(const char* text);

void InitialiseZRUtils(const char* title, const ZRString& version, zrExitHook exitHook, zrWarnHook warnHook,
                       zrQuestionHook questionHook, zrLineHook lineHook, zrErrorDisplayHook errorDisplayHook);
void ClosedownZRutils();

extern zrErrorDisplayHook _errorDisplayHook;

extern ZRString zrProgTitle;
extern ZRString zrApplicationInfo;
extern ZRString zrMuString;
extern ZRString zrDegreesString;
extern ZRString zrMicronsString;
extern ZRString zrDegreesCString;

// An exception holding one owned heap message, formatted printf-style.
class zrExceptionError {
public:
    zrExceptionError() : message(nullptr) {}
    explicit zrExceptionError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    zrExceptionError(const zrExceptionError& x);
    zrExceptionError& operator=(const zrExceptionError& x);
    virtual ~zrExceptionError();

    // Replaces the message by the formatted text.
    void vformat(const char* format, va_list ap);
    // The message, or null when there is none.
    const char* GetMessage() const { return message; }

protected:
    char* message;
};

ZRCORE_API_END
#endif
