// Routing of text to the user's message windows: capture of a standard
// output stream, and the collected warnings solvers give about their input.
#ifndef ZRCORE_BASE_ZRSTREAMBUF_H
#define ZRCORE_BASE_ZRSTREAMBUF_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <mutex>
#include <ostream>
#include <streambuf>
#include <thread>
#include <unordered_map>
#include <vector>

class ZRString;
template <class T>
class List;

// Captures what is written to an output stream: collects the characters and
// hands them to a callback on every flush.  The buffer has no put area, so
// every character passes through overflow or xsputn and the callback sees
// exactly what was written between two flushes.  Each thread collects its
// own text (worker threads may write to a captured stream at the same
// time); a flush hands over the flushing thread's text, on that thread.
class zrStreambuf : public std::streambuf {
public:
    typedef void (*TextCallback)(const char*);
    typedef int (*CountedCallback)(const char*);

    // Binds to the stream without redirecting it.
    explicit zrStreambuf(std::ostream* stream);
    // Puts the stream's own buffer back.
    ~zrStreambuf() override;
    zrStreambuf(const zrStreambuf&) = delete;
    zrStreambuf& operator=(const zrStreambuf&) = delete;

    // Redirect the stream here; the text is dropped at each flush.
    void Open();
    // Redirect, and hand each flush's text to the callback.
    void Open(TextCallback callback);
    void Open(CountedCallback callback);
    // Give the stream its own buffer back; both callbacks become null.
    void Close();

    bool IsOpen() const { return mOpen; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

    // Accessors over the calling thread's collected text.
    char* pbase();
    char* pptr();
    char* epptr();

private:
    void Redirect();
    std::vector<char>& threadText();

    std::unordered_map<std::thread::id, std::vector<char>> mTexts;  // per thread
    std::mutex mTextsLock;                                          // guards the map, not the texts
    bool mOpen;
    TextCallback mTextCallback;
    CountedCallback mCountedCallback;
    std::streambuf* mSaved;  // the stream's own buffer
    std::ostream* mStream;
};

// Warnings about a calculation's input, each line collected once.
class CalcDiagnostics {
public:
    CalcDiagnostics();
    ~CalcDiagnostics();
    CalcDiagnostics(const CalcDiagnostics&) = delete;
    CalcDiagnostics& operator=(const CalcDiagnostics&) = delete;

    // Formats the text; writes it as a warning when the level is above 0;
    // collects each line once.  A text without a line break opens a line
    // that the next texts continue until one ends it.
    void set(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Empties the collected lines.
    void reset();

    int getLevel() const { return level; }
    void setLevel(int l) { level = l; }
    const List<ZRString>& getLines() const { return *lines; }

    int level;              // 0 none, 1 warnings window, 2 message box
    List<ZRString>* lines;  // owned
};

extern CalcDiagnostics calcDiagnostics;

ZRCORE_API_END
#endif  // ZRCORE_BASE_ZRSTREAMBUF_H
