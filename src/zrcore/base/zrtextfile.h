// Whole-file text buffers.  Every text file of the system is read whole into
// an FBuff and written whole from one; text blocks are FBuffs too.
#ifndef ZRCORE_BASE_ZRTEXTFILE_H
#define ZRCORE_BASE_ZRTEXTFILE_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Growable byte buffer.  Storage is replaced only when a request is larger
// than the present size, much smaller than the running average of requests,
// or zero, so buffers reused for lines of similar length keep their storage.
class CBuff {
public:
    char* data = nullptr;  // the bytes, or null
    size_t size = 0;       // allocated size in bytes
    size_t average = 0;    // running average of the requested sizes

    CBuff() = default;
    CBuff(const CBuff&) {}  // contents are copied only by copyfrom
    CBuff& operator=(const CBuff&)
    {
        setlen(0);
        return *this;
    }
    ~CBuff() { setlen(0); }

    // Makes the buffer n bytes long; the contents are lost when the storage changes.
    void setlen(size_t n);
    void copyfrom(const CBuff& other);
    // Frees the storage; the running average drops to 7/8 of itself.
    void unalloc() { setlen(0); }
};

// In-memory text with a read position, comment-aware line reading, and the
// carry-over of comments from an old version of a text into its rewrite.
class FBuff {
public:
    FBuff() = default;
    FBuff(const FBuff& other);
    FBuff& operator=(const FBuff& other);
    virtual ~FBuff();

    void unalloc();

    // Whole-file load and save; nothing happens while an error is pending.
    // A failure sets code 500 and leaves the buffer as it was.  CR LF pairs
    // and lone CRs are read as LF (zrlineends.h).
    void LoadFile(const char* path);
    void SaveFile(const char* path);

    void Append(const char* s);
    // Appends every line of other (read from its start, comment skipping
    // switched off), each preceded by this buffer's indent.
    void Append(const FBuff& other);

    // printf-style piece of a line; with a comment source attached the line
    // end (and any comment of the old text) is supplied by the carry-over.
    int writeline(const char* fmt, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    int WriteLine(const char* s);

    // The next line with its "\n" (an empty line at the end of the text, null
    // for a buffer without text).  With skip comments on, the blank and "//"
    // lines after it are passed, and the blanks before the next content.
    char* gets();
    // The line the calling thread's last gets returned (its first few
    // hundred characters, line end removed): what a field reader that
    // refuses a value names as the line it stood on.
    static const char* LastLine();
    int scanline(const char* fmt, ...)
#if defined(__GNUC__)
        __attribute__((format(scanf, 2, 3)))
#endif
        ;
    // Moves to the next content character; returns the blank and comment
    // text passed over.
    const char* getcl();
    // trailing: the next line's trailing comment (or "\n"); otherwise the
    // next line when it is a comment line, else "" with the position kept.
    const char* getclB(bool trailing);
    // The comment part of the current line plus the comment text up to the
    // next content line, where the position is left.
    const char* getnlc(int offset);

    void SkipComments(bool on);
    void SkipWhitespace(bool on) { m_skipWhite = on; }
    void DoSkipWhitespace();
    void setBlockIndent(int n) { m_indent = static_cast<uint8_t>(n < 0 ? 0 : (n > 255 ? 255 : n)); }
    int getBlockIndent() const { return m_indent; }
    void setCommentSrc(FBuff* src) { m_commentSrc = src; }

    unsigned getPosn() const { return m_pos; }
    void setPosn(unsigned p)
    {
        if (p <= m_len) m_pos = p;
    }
    unsigned getLen() const { return m_len; }
    bool alloced() const { return m_text.data != nullptr; }
    const char* getLastLine() const { return m_line.data ? m_line.data : ""; }
    // The text itself (zero-terminated), or null when the buffer holds none.
    const char* getText() const;

protected:
    friend class TextBlock;  // reads its source buffers' flags and positions

    // Appends len bytes after n blanks, growing the text in whole 4096-byte
    // steps, by at least half its size each time.
    void AppendRaw(const char* s, size_t len, unsigned indent);
    // Copies [from, from + len) of the text into the line buffer.
    char* SetLine(const char* from, size_t len);
    // Passes blanks, tabs, line ends and "//" lines from position p; returns
    // the first other position (or the length).
    unsigned PassComments(unsigned p) const;
    void CarryComments(const char* piece, size_t len);
    void CarryCommentRun(FBuff& src);
    void ClearText();  // length and position 0, storage kept

    // Borrowed text.  A text block read out of an enclosing buffer views the
    // enclosing text instead of copying it, so reading a tree nested a
    // thousand levels deep copies nothing; the view is registered with the
    // buffer that owns the bytes (its lender), which hands every view a copy
    // of its own before it changes or frees its text.  A view is not
    // zero-terminated at its length: getText and every change make it own
    // its text first.
    struct Loans;
    void Own();          // a view becomes an owned copy
    void DropView();     // a view becomes an empty buffer
    void CallInLoans();  // every view into this text takes a copy
    void BorrowFrom(FBuff& lender, unsigned from, unsigned len);
    // The lender's table of blocks: for the line starting at p (a "begin"
    // line), the start of its matching "end" line and the position after
    // it; false when the line opens no complete block.
    bool FindBlockEnd(unsigned p, unsigned& endLine, unsigned& blockEnd);
    FBuff* m_lender = nullptr;  // not owned; set while this is a view
    Loans* m_loans = nullptr;   // owned; views into this text

    CBuff m_text;          // the characters, zero-terminated
    uint8_t m_indent = 0;  // blanks in front of each appended piece
    bool m_skipComments = false;
    bool m_skipWhite = false;
    unsigned m_pos = 0;             // next character to read
    unsigned m_len = 0;             // characters in the text
    CBuff m_line;                   // the last line read
    FBuff* m_commentSrc = nullptr;  // not owned
};

// Signature line check (first line of, for example, a material database such
// as "<materbase(2.21)>").  0 when name and version agree; else 1 with error 1
// (wrong name) or error 2 (wrong version) set.
int checksig(FILE* f, const char* expected, const char* path);
int checksig(const char* line, const char* expected, const char* path);

ZRCORE_API_END
#endif
