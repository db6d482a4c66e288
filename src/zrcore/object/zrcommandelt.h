// Command elements: the typed handles through which the command language
// reads and writes what objects publish.
//
// An element refers to one value, a list (row 1 of its table) or a matrix of
// values of one type, or holds a share of an owned copy that a command
// produced.  It never owns published data; owned copies are shared by count
// between the elements that hold them and freed with the last share.
//
// PublishContainer is the base of everything that can be published: the
// per-variable containers (zrpublish.h), commands (ZRCommandFNClass,
// zrcommandfn.h) and ZRCommandElt itself, which re-publishes a selection.
#ifndef ZRCORE_OBJECT_ZRCOMMANDELT_H
#define ZRCORE_OBJECT_ZRCOMMANDELT_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <complex>

#include "zrcore/base/zrarray.h"
#include "zrcore/base/zrstring.h"

class ZRObject;
class Updatable;
class zrClassInfo;
class ZRCommandElt;
class ZRCommandBase;
template <class T>
class List;

// Type codes of element values.  The numbers are part of the interface:
// publishers, commands and the main program use the same values.
enum {
    ZRCMD_NONE = 0,
    ZRCMD_BOOL = 1,
    ZRCMD_CHAR = 2,
    ZRCMD_SHORT = 3,
    ZRCMD_INT = 4,
    ZRCMD_FLOAT = 5,
    ZRCMD_DOUBLE = 6,
    ZRCMD_COMPLEX = 7,
    ZRCMD_CHARBUF = 8,     // NUL-terminated buffer of memory-size bytes
    ZRCMD_STRING = 9,      // ZRString
    ZRCMD_OBJECT = 10,     // ZRObject
    ZRCMD_PARAM_INT = 11,  // zrParameter<int>
    ZRCMD_PARAM_FLOAT = 12,
    ZRCMD_PARAM_DOUBLE = 13,
    ZRCMD_PARAM_COMPLEX = 14,
    ZRCMD_FUNCTION = 15  // the pointer is the command's ZRCommandFNClass
};

// The slot order of these three is fixed.
struct PublishContainer {
    // 0 scalar, 1 list, 2 matrix.
    virtual int getNdims() const = 0;
    // Fills table with pointers to the values selected and sets type; dims is
    // the number of dimensions left open after indexing with i (and j).
    virtual void GetPtrArray(Array2d<void*>& table, int& type, int dims, int i, int j) = 0;
    // Runs the thing as a command with the argument text; nothing by default.
    virtual void Resolve(ZRCommandElt& result, void* object, const char* argText, void* userPtr);

protected:
    // Containers are never deleted through this base.
    ~PublishContainer() = default;
};

class ZRCommandElt : public PublishContainer {
public:
    ZRCommandElt();
    ZRCommandElt(const ZRCommandElt& other);
    ZRCommandElt& operator=(const ZRCommandElt& other);
    virtual ~ZRCommandElt();

    // Releases, then holds p as a scalar of the given type.  With owned true
    // the element frees p (by its type) with its last share.
    void Init(void* p, int type, bool owned, bool readOnly, int memSize, ZRObject* parent, void* userPtr,
              void* commandObject);

    Array2d<void*>& getArray() const { return *mTable; }
    int getType() const { return mType; }
    int getNdims() const override { return mDims; }
    bool IsKindOf(int type) const { return mType == type; }
    // Has a value that is an object of class c or derived from it.
    bool IsKindOf(const zrClassInfo* c) const;
    bool IsReadOnly() const { return mReadOnly; }
    // Published as a result of an update (zrPublishResults), not an input;
    // an enumeration's element names that update.
    bool IsResult() const { return mResultOf != nullptr; }
    Updatable* getResultSource() const { return mResultOf; }
    // A command that fills results (zrPublishFills): the object that
    // carries their outcome, and which they read as their result source.
    Updatable* getFills() const { return mFills; }
    bool IsCopy() const { return mShareCount != nullptr; }
    // The table has cells and cell (1,1) is set.
    bool alloced() const;
    // Cell (1,1), or null when the table has no cells.
    void* getScalarPtr() const;
    ZRString getName() const { return mName; }
    ZRString getDescription() const { return mDescription; }
    // The three texts given last at publishing (k = 1, 2, 3).
    ZRString getAuxText(int k) const;
    ZRObject* getParent() const { return mParent; }
    void setParent(ZRObject* parent) { mParent = parent; }
    int getMemSize() const { return mMemSize; }
    void* getUserPtr() const { return mUserPtr; }
    void* getCommandObject() const { return mCommandObject; }

    // Store into the referenced scalar; false (nothing changed) for lists,
    // matrices, empty elements, types that cannot take the value and texts
    // that do not convert.  An integer type takes a whole number within its
    // range (a bool 0 or 1) and refuses any other, never rounding, cutting
    // or clamping it; a NaN is refused for every integer type.
    bool SetVal(double v);
    bool SetVal(const std::complex<double>& z);
    bool SetVal(const char* text);

    void GetPtrArray(Array2d<void*>& table, int& type, int dims, int i, int j) override;

    // The members of the referenced object (scalar object elements only).
    ZRCommandElt getChildElt(const char* path, bool withInfo);
    void getChildList(List<ZRCommandElt>& list, bool withInfo);

    // Calls a command element with the argument text; any other element tells
    // its parent that it is read and returns a copy of itself.
    ZRCommandElt ExecuteFn(const char* argText);

private:
    void unalloc();
    void copyFields(const ZRCommandElt& other);
    bool hasCells() const;
    // Makes this element keep a share of the owned copy that its values
    // point into (a path that continues into a command's result).
    void keepAlive(const ZRCommandElt& copy);

    Array2d<void*>* mTable;
    int mType;
    int mDims;
    int* mShareCount;
    ZRString mName;
    ZRString mDescription;
    ZRString mAux1, mAux2, mAux3;
    void* mUserPtr;
    void* mCommandObject;
    int mMemSize;
    bool mReadOnly;
    Updatable* mResultOf;
    Updatable* mFills;
    ZRObject* mParent;
    // Owned: the copy this element's values live in, or null.  Copied and
    // freed with the element; a chain when several results are involved.
    ZRCommandElt* mKeep;

    friend class ZRObject;
    friend class ZRCommandBase;
};

// A reference element of type 10 to the object: no share, name or parent.
ZRCommandElt ZRCommandEltRef(ZRObject& object);

// Text form of one value: false (and "????") for a null pointer or an
// unknown type.
bool ToString(ZRString& out, void* p, int type);

// Name, five blanks, the type text and, with a description, " - " and it.
ZRString GetInfoString(ZRCommandElt& e);

// The unquoting of element texts and command arguments: a text of at least
// two characters in double quotes loses them, and each backslash is removed
// keeping the character after it (n, r, t become LF, CR, tab).  Any other
// text is returned unchanged.  Inverse of InsertCtlChars (zrcommandfn.h).
ZRString UnquoteText(const ZRString& text);

// True when the double quote at text[pos] is escaped, that is preceded by an
// odd number of backslashes.  Every quote-aware scan of the command language
// uses this test, so that a quoted text ending in a backslash closes.
bool zrIsEscapedQuote(const char* text, int pos);

// The whole numbers an integer element type holds (a bool 0 and 1); false
// for a type that is not an integer.
bool zrIntegerTypeRange(int type, long long& lo, long long& hi);

ZRCORE_API_END
#endif
