// Opening files of the old formats: an old project ("fmmproject" 1.0) or an
// old stand-alone waveguide file ("rwg_wguide", "fwg_wguide", "cwg_wguide",
// "mwg_wguide") is rewritten into the current node blocks and saved as a
// private temporary file, which the opened project reads instead of the old
// file and then deletes.  The old file is never changed.
//
// The rewrite is textual: old blocks get new headers, references to
// waveguide files inside lines become references to waveguide nodes (the
// files are read and appended as nodes), and the numbered element lists of
// old devices become nested element blocks.  Everything else of the old
// bodies is copied line by line.
#ifndef TESSOLAN_SHELL_TSCONVERT_H
#define TESSOLAN_SHELL_TSCONVERT_H

#include <string>
#include <unordered_map>
#include <vector>

#include "zrcore/base/zrstring.h"
#include "zrcore/base/zrtextblock.h"

// One waveguide (or slab waveguide) file to be turned into a node.
struct tsOldWaveguide {
    std::string file;      // the path to open, as written ("\" read as "/")
    std::string key;       // file, lower-cased: two spellings of one path in any case are one file
    std::string nodeName;  // file name with "_suffix" for ".suffix", lower-cased
    std::string suffix;    // rwg, fwg, cwg, mwg or swg
};

// The waveguide or the slab list of one conversion, each file once.
class tsOldWaveguideList {
public:
    // The entry for key, appended when new; its index.
    size_t Find(const tsOldWaveguide& w);
    size_t size() const { return items.size(); }
    const tsOldWaveguide& operator[](size_t i) const { return items[i]; }

private:
    std::vector<tsOldWaveguide> items;
    std::unordered_map<std::string, size_t> index;
};

// One old element block of an old device.
struct tsOldElement {
    TextBlock block;
    std::string deviceName;  // for a component: the old device item holding it
};

// The element pool of an old project, in file order.
class tsOldElementPool {
public:
    void Add(const TextBlock& block, const std::string& deviceName);
    // The first entry whose block name reads as the integer n, or null.
    const tsOldElement* Find(int n) const;
    size_t size() const { return items.size(); }

private:
    std::vector<tsOldElement> items;
    std::unordered_map<int, size_t> first;
};

// A converted element: an empty block when nothing was converted; name is
// the device name of a component.
struct tsConvertedElement {
    TextBlock block;
    std::string name;
    bool component = false;
    bool IsComponent() const { return component; }
};

// The entry point of the project manager's file opening: the path of the
// converted temporary file, or "" when the file is of no old format (no
// message) or the conversion failed (the error is left pending).
ZRString ConvertOldFormat(const ZRString& path);

// A stand-alone waveguide file: prints "converting old waveguide
// format...\n" and appends it; false with "unrecognised suffix in waveguide
// filename\n" (code 1) when its name has no three-character suffix.
bool tsAddWaveguideFile(tsOldWaveguideList& list, const std::string& path, const std::string& suffix);

// Rewrites the references to files of one suffix in line into references to
// their nodes (with "../" before the node name when context is empty) and
// adds the files to list; false after "parse error in line \n%s\n" when a
// quoted reference has no opening quote (the line keeps what was rewritten).
bool tsRewriteFileReferences(std::string& line, tsOldWaveguideList& list, const std::string& suffix,
                             const std::string& context);
// The same for rwg, fwg, cwg and mwg in this order, stopping at a failure.
bool tsRewriteWaveguideReferences(std::string& line, tsOldWaveguideList& list, const std::string& context);

// Converts element number n of the pool (recursively for components).
tsConvertedElement tsConvertDeviceElement(const tsOldElementPool& pool, int n, tsOldWaveguideList& list);

// When line begins an old notes block: copies it from in (up to its "end"
// line, or the end of in's body when that line is missing) into out unless
// it is empty; true (the line was consumed).  Otherwise false.
bool tsCopyNotesBlock(TextBlock& out, TextBlock& in, const char* line);

#endif
