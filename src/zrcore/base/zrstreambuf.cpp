#include "zrcore/base/zrstreambuf.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrlist.h"
#include "zrcore/base/zrstring.h"

// --- zrStreambuf ----------------------------------------------------------------

zrStreambuf::zrStreambuf(std::ostream* stream)
    : mOpen(false), mTextCallback(nullptr), mCountedCallback(nullptr), mSaved(nullptr), mStream(stream)
{}

zrStreambuf::~zrStreambuf() { Close(); }

void zrStreambuf::Redirect()
{
    if (!mStream) return;
    mSaved = mStream->rdbuf(this);
    mOpen = true;
}

void zrStreambuf::Open()
{
    Close();
    Redirect();
}

void zrStreambuf::Open(TextCallback callback)
{
    Close();
    mTextCallback = callback;
    Redirect();
}

void zrStreambuf::Open(CountedCallback callback)
{
    Close();
    mCountedCallback = callback;
    Redirect();
}

void zrStreambuf::Close()
{
    if (!mOpen) return;
    mTextCallback = nullptr;
    mCountedCallback = nullptr;
    mStream->rdbuf(mSaved);
    mOpen = false;
}

std::vector<char>& zrStreambuf::threadText()
{
    // Node-based map: a thread's vector stays where it is while others are
    // added, so only the look-up needs the lock.
    std::lock_guard<std::mutex> g(mTextsLock);
    return mTexts[std::this_thread::get_id()];
}

zrStreambuf::int_type zrStreambuf::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
    threadText().push_back(traits_type::to_char_type(c));
    return c;
}

std::streamsize zrStreambuf::xsputn(const char* s, std::streamsize n)
{
    if (n > 0) {
        std::vector<char>& text = threadText();
        text.insert(text.end(), s, s + n);
    }
    return n;
}

int zrStreambuf::sync()
{
    // Take the thread's text out (the callback may write to the stream
    // again) and drop its entry, so that ended threads leave nothing behind.
    std::vector<char> text;
    {
        std::lock_guard<std::mutex> g(mTextsLock);
        auto it = mTexts.find(std::this_thread::get_id());
        if (it != mTexts.end()) {
            text.swap(it->second);
            mTexts.erase(it);
        }
    }
    text.push_back('\0');
    if (mTextCallback)
        mTextCallback(text.data());
    else if (mCountedCallback)
        mCountedCallback(text.data());
    return 0;
}

char* zrStreambuf::pbase() { return threadText().data(); }
char* zrStreambuf::pptr()
{
    std::vector<char>& t = threadText();
    return t.data() + t.size();
}
char* zrStreambuf::epptr() { return pptr(); }

// --- CalcDiagnostics --------------------------------------------------------------

CalcDiagnostics calcDiagnostics;

CalcDiagnostics::CalcDiagnostics() : level(2), lines(new List<ZRString>) {}

CalcDiagnostics::~CalcDiagnostics() { delete lines; }

void CalcDiagnostics::reset() { lines->unalloc(); }

void CalcDiagnostics::set(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    va_list ap2;
    va_copy(ap2, ap);
    const int len = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::vector<char> buf(len > 0 ? static_cast<size_t>(len) + 1 : 1, 0);
    if (len > 0) std::vsnprintf(buf.data(), buf.size(), format, ap2);
    va_end(ap2);
    ZRString text(buf.data());

    if (level > 0) wlprintf("%s", text.Chars());

    // An empty text has no last character: the string reports the bad index,
    // and the text, having no line break, changes nothing.
    const bool complete = text.Lastchar() == '\n';
    if (text.Empty()) return;

    // A line given in pieces: a text without a line break opens a line that
    // the following texts continue until one ends it.  This deliberately
    // differs from simply appending every unterminated text to the last line:
    // gluing a piece onto the last complete line would corrupt an unrelated
    // diagnostic, and a line completed from pieces must still be collected
    // once.  Keep it so.
    const int n = lines->size();
    const bool lastOpen = n > 0 && lines->last_cpt().Lastchar() != '\n';
    if (lastOpen) {
        lines->last_cpt() += text;
        if (!complete) return;
        for (int i = 1; i < n; ++i)
            if (std::strcmp((*lines)[i].Chars(), lines->last_cpt().Chars()) == 0) {
                lines->erase(n);  // the completed line was collected already
                return;
            }
        return;
    }
    if (complete)
        for (int i = 1; i <= n; ++i)
            if (std::strcmp((*lines)[i].Chars(), text.Chars()) == 0) return;
    lines->append(text);
}
