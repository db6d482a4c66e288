// Text blocks: the unit of every text file of the system.
//
//   begin <type(major.minor)> "name"
//     content lines, comment lines, blank lines, nested blocks
//   end
//
// "begin" and "end" are recognised as whole first words, in any case.
// Readers: LoadBlock, StartRead/CheckStartRead, gets/scanline until EOB,
// EndRead.  Writers: StartWrite, writeline/WriteLine per body line, nested
// blocks with FBuff::Append, EndWrite; the comments of the block as it was
// read are carried over into the rewritten text.
#ifndef ZRCORE_BASE_ZRTEXTBLOCK_H
#define ZRCORE_BASE_ZRTEXTBLOCK_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstddef>
#include <string>

#include "zrcore/base/zrtextfile.h"

// Kind and version of a block.  A negative minor in a check lets any minor
// version pass.
struct TBlockSig {
    const char* type;
    int major;
    int minor;
};

class TextBlock : public FBuff {
public:
    TextBlock() = default;
    TextBlock(const TextBlock& other);
    TextBlock& operator=(const TextBlock& other);
    ~TextBlock() override;

    // Reads one block at src's read position; true when a complete block
    // was read (its header may still fail to parse: see Loaded()).
    bool LoadBlock(FBuff& src);
    bool LoadBlock(const char* text);

    // Checks kind (and with exactVersion the version) and positions the
    // reading at the first content line of the body.  StartRead reports
    // through the error record, CheckStartRead as a syntax error.  Both
    // return true when the body may be read.
    bool StartRead(const TBlockSig& sig, bool exactVersion);
    bool CheckStartRead(const TBlockSig& sig, bool exactVersion);

    bool EOB() const;
    void GotoBody() { setPosn(m_bodyStart); }
    void EndRead() { m_line.unalloc(); }
    int getNBodyLines();
    const char* getHeader();

    bool Loaded() const { return !(m_major == -1 && m_minor == -1); }
    const char* getType() const { return m_type; }
    const char* getName() const { return m_name ? m_name : ""; }
    int getMajorVer() const { return m_major; }
    int getMinorVer() const { return m_minor; }

    bool IsType(const char* type) const;
    bool IsType(const TBlockSig& sig) const { return IsType(sig.type); }
    bool IsVersion(int major, int lo, int hi) const;
    bool IsVersion(const TBlockSig& sig) const { return IsVersion(sig.major, sig.minor, -1); }
    bool VersionAtLeast(int major, int minor) const;
    bool VersionAtLeast(const TBlockSig& sig) const { return VersionAtLeast(sig.major, sig.minor); }
    bool IsBeforeVersion(int major, int minor) const { return !VersionAtLeast(major, minor); }
    bool IsBeforeVersion(const TBlockSig& sig) const { return !VersionAtLeast(sig); }
    bool IsAfterVersion(int major, int minor) const { return VersionAtLeast(major, minor + 1); }
    bool IsAfterVersion(const TBlockSig& sig) const { return VersionAtLeast(sig.major, sig.minor + 1); }

    // Separate checks; each returns true on a mismatch, after adding the
    // message to the error record.
    bool eCheckType(const char* type);
    bool eCheckVersion(int major, int lo, int hi);
    bool eCheckSig(const TBlockSig& sig);

    void StartWrite(const TBlockSig& sig, const char* name, const char* tmpl = nullptr);
    void EndWrite();
    void AppendEnd();
    void setHeader(const TBlockSig& sig, const char* name);
    void setName(const char* name);
    void setType(const char* type);

    // The header line "begin <type(major.minor)> \"name\"\n" in a buffer
    // shared by all callers, valid until the next call.
    static const char* MakeTBlockHeader(const TBlockSig& sig, const char* name);

private:
    void ParseHeader();
    void CopyFields(const TextBlock& other);

    unsigned m_blockEnd = 0;   // just after the "end" line
    unsigned m_bodyStart = 0;  // just after the header line
    unsigned m_endLine = 0;    // start of the "end" line
    int m_major = -1;
    int m_minor = -1;
    char* m_name = nullptr;
    char m_type[32] = {0};
    TextBlock* m_old = nullptr;  // previous content while a rewrite is in progress
};

// Texts carried inside one line of a block (variable expressions, lines of
// notes, parameters).  A text that the line readers give back unchanged is
// written as it is; any other (line ends, control characters, "//", blanks
// at either end, a leading double quote, or at the start of a line a first
// word "begin" or "end") is written in double quotes with the escapes \\,
// \", \n, \r, \t, \xHH and \/ (the second of two slashes), so that no text
// can end its line, open or close a block, or be cut as a comment.
bool zrLineTextIsPlain(const char* text, size_t len, bool atLineStart);
std::string zrQuoteLineText(const char* text, size_t len);
std::string zrEncodeLineText(const std::string& text, bool atLineStart);
// Decodes the quoted form starting at the double quote at p; end receives
// the position after the closing quote.  False (out unspecified) when p
// holds no complete quoted form.
bool zrUnquoteLineText(const char* p, std::string& out, const char** end);

ZRCORE_API_END
#endif
