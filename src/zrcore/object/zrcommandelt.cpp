/*
 * Wraps untyped pointers in an element that carries a type code, so that a command interpreter can
 * read and write fields and results of many types through one interface. An element holds a table
 * of pointers: one cell for a scalar, one row for a list, a grid for a matrix. It either refers to
 * storage owned elsewhere or shares owned storage through a count, and the last sharer frees the
 * cells by their type code. Init fills an element, copying adds a share, and unalloc gives it up.
 * The SetVal overloads convert a number, a complex value or a text into the cell's type, while
 * ToString and GetInfoString produce the texts for output.
 */
#include "zrcore/object/zrcommandelt.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "zrcore/base/zrconvert.h"
#include "zrcore/base/zrerror.h"
#include "zrcore/object/zrcommandfn.h"
#include "zrcore/object/zrobject.h"
#include "zrcore/object/zrnamedvar.h"
#include "zrcore/object/zrparameter.h"

namespace {

// v as a whole number that I holds; a fraction, NaN or a value beyond the
// range is refused, never cut or clamped.
template <class I>
bool WholeToInt(double v, I& out)
{
    long long k = 0;
    // On a refusal out keeps its old value, so a failed SetVal leaves the field as it was. For a
    // short, 12.0 is stored, while 12.5 and 40000 are refused.
    if (zrWholeNumber(v, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), k) != ZRWHOLE_OK) return false;
    out = static_cast<I>(k);
    return true;
}

// A text that is quoted once the blanks around it are cut ("x = \"dev\""
// leaves a blank before the quote) is taken without those blanks, so that
// its quotes come off; any other text stays as it stands.
ZRString QuotedOrAsIs(const char* text)
{
    const char* b = text;
    while (*b == ' ' || *b == '\t') ++b;
    const char* e = b + std::strlen(b);
    while (e > b && (e[-1] == ' ' || e[-1] == '\t')) --e;
    // The length test stops a lone quote from serving as both the opening and the closing one. A
    // last quote behind an odd number of backslashes belongs to the text and closes nothing, so
    // such a text keeps its outer blanks.
    if (e - b >= 2 && *b == '"' && e[-1] == '"' && !zrIsEscapedQuote(b, static_cast<int>(e - b - 1)))
        return ZRString(b, static_cast<int>(e - b));
    return ZRString(text);
}

// Copies at most memSize - 1 characters and a NUL; false when there is no
// room even for the NUL.
bool StoreInBuffer(char* buf, int memSize, const ZRString& text)
{
    if (memSize <= 0) return false;
    int n = static_cast<int>(text.Length());
    // A text that is too long is cut and still counts as stored: with memSize 4, "hello" becomes
    // "hel" plus the NUL, and the result is true.
    if (n > memSize - 1) n = memSize - 1;
    std::memcpy(buf, text.Chars(), static_cast<size_t>(n));
    buf[n] = '\0';
    return true;
}

// Frees one owned value by its type code.
void FreeValue(void* p, int type)
{
    // delete needs the type the value was created with, so the code passed here must still be the
    // one the cell was filled under. A character buffer is the one case that needs delete[]. A
    // code with no case, ZRCMD_FUNCTION among them, is reported and its cell is not freed.
    switch (type) {
        case ZRCMD_BOOL:
            delete static_cast<bool*>(p);
            break;
        case ZRCMD_CHAR:
            delete static_cast<char*>(p);
            break;
        case ZRCMD_SHORT:
            delete static_cast<short*>(p);
            break;
        case ZRCMD_INT:
            delete static_cast<int*>(p);
            break;
        case ZRCMD_FLOAT:
            delete static_cast<float*>(p);
            break;
        case ZRCMD_DOUBLE:
            delete static_cast<double*>(p);
            break;
        case ZRCMD_COMPLEX:
            delete static_cast<std::complex<double>*>(p);
            break;
        case ZRCMD_CHARBUF:
            delete[] static_cast<char*>(p);
            break;
        case ZRCMD_STRING:
            delete static_cast<ZRString*>(p);
            break;
        case ZRCMD_OBJECT:
            delete static_cast<ZRObject*>(p);
            break;
        case ZRCMD_PARAM_INT:
            delete static_cast<zrParameter<int>*>(p);
            break;
        case ZRCMD_PARAM_FLOAT:
            delete static_cast<zrParameter<float>*>(p);
            break;
        case ZRCMD_PARAM_DOUBLE:
            delete static_cast<zrParameter<double>*>(p);
            break;
        case ZRCMD_PARAM_COMPLEX:
            delete static_cast<zrParameter<std::complex<double>>*>(p);
            break;
        default:
            ZRCODEERROR("ZRCommandElt::unalloc");
            break;
    }
}

// A number sets a value, any other text an expression in the parent's name
// space; without a parent there is no name space to bind to, so only a
// number is taken.
template <class T>
bool SetParameter(zrParameter<T>* par, ZRObject* parent, const char* text)
{
    // Without a parent the result tells whether the text was taken as a number. With one, the
    // result is true as soon as the text has been handed over.
    if (!parent) return par->SetValue(ZRString(text));
    par->SetValueOrExpression(parent->GetNameSpace(), ZRString(text));
    return true;
}

// Several codes share one word: a bool, a short and an integer parameter all read "INTEGER". Null
// marks an unknown code, which TypeText must test before it builds a text from the result.
const char* BaseTypeText(int type)
{
    switch (type) {
        case ZRCMD_BOOL:
        case ZRCMD_SHORT:
        case ZRCMD_INT:
        case ZRCMD_PARAM_INT:
            return "INTEGER";
        case ZRCMD_CHAR:
            return "CHARACTER";
        case ZRCMD_FLOAT:
        case ZRCMD_DOUBLE:
        case ZRCMD_PARAM_FLOAT:
        case ZRCMD_PARAM_DOUBLE:
            return "FLOAT";
        case ZRCMD_COMPLEX:
        case ZRCMD_PARAM_COMPLEX:
            return "COMPLEX";
        case ZRCMD_CHARBUF:
        case ZRCMD_STRING:
            return "STRING";
        case ZRCMD_OBJECT:
            return "ZRObject";
        case ZRCMD_FUNCTION:
            return "FUNCTION";
        default:
            return nullptr;
    }
}

ZRString TypeText(const ZRCommandElt& e)
{
    const int type = e.getType();
    const char* text = BaseTypeText(type);
    if (!text) return ZRString("<unknown type>");
    // A single object is named by its own class, which needs a live object behind the pointer.
    // Lists and matrices use the general word instead, so a list of objects reads "LIST<ZRObject>"
    // whatever its members are.
    if (e.getNdims() == 0) {
        if (type != ZRCMD_OBJECT) return ZRString(text);
        ZRObject* o = static_cast<ZRObject*>(e.getScalarPtr());
        if (!o) return ZRString("<unknown type>");
        return ZRString(o->getClassName());
    }
    if (e.getNdims() == 1) return ZRString("LIST<") + text + ">";
    return ZRString("MATRIX<") + text + ">";
}

}  // namespace

// ---------------------------------------------------------------- PublishContainer

void PublishContainer::Resolve(ZRCommandElt&, void*, const char*, void*) {}

// ---------------------------------------------------------------- ZRCommandElt

ZRCommandElt::ZRCommandElt()
    : mTable(new Array2d<void*>),
      mType(0),
      mDims(0),
      mShareCount(nullptr),
      mUserPtr(nullptr),
      mCommandObject(nullptr),
      mMemSize(0),
      mReadOnly(false),
      mResultOf(nullptr),
      mFills(nullptr),
      mParent(nullptr),
      mKeep(nullptr)
{}

// Delegating to the default constructor first gives the assignment an empty element to release:
// mTable exists and mKeep is null when operator= touches them.
ZRCommandElt::ZRCommandElt(const ZRCommandElt& other) : ZRCommandElt() { *this = other; }

ZRCommandElt& ZRCommandElt::operator=(const ZRCommandElt& other)
{
    // Releasing first would drop the very share that is to be kept.
    if (this == &other) return *this;
    if (other.mShareCount) ++*other.mShareCount;
    // This must come before copyFields, because unalloc frees the old cells by the old mType. It
    // also clears mShareCount and mType, so both are set again afterwards.
    unalloc();
    mShareCount = other.mShareCount;
    *mTable = *other.mTable;
    copyFields(other);
    // Copying the first link copies the whole chain, since each link's copy constructor runs this
    // same assignment on its own mKeep. The new chain is complete before the old one is deleted,
    // so other stays readable even if it is a link of this element's own chain.
    ZRCommandElt* keep = other.mKeep ? new ZRCommandElt(*other.mKeep) : nullptr;
    delete mKeep;
    mKeep = keep;
    return *this;
}

void ZRCommandElt::keepAlive(const ZRCommandElt& copy)
{
    // The walk ends at the null pointer that closes the chain, so earlier links stay in place. A
    // link holds storage through its share count; a copy of an element without a count adds no
    // ownership. The links last until this element is destroyed, assigned to or initialised again.
    ZRCommandElt** tail = &mKeep;
    while (*tail) tail = &(*tail)->mKeep;
    *tail = new ZRCommandElt(copy);
}

// Leaves out mTable, mShareCount and mKeep, which carry ownership and are handled in a fixed order
// by operator=. A new plain field has to be added here, or copies will lose it.
void ZRCommandElt::copyFields(const ZRCommandElt& other)
{
    mType = other.mType;
    mDims = other.mDims;
    mReadOnly = other.mReadOnly;
    mResultOf = other.mResultOf;
    mFills = other.mFills;
    mMemSize = other.mMemSize;
    mParent = other.mParent;
    mUserPtr = other.mUserPtr;
    mCommandObject = other.mCommandObject;
    mName = other.mName;
    mDescription = other.mDescription;
    mAux1 = other.mAux1;
    mAux2 = other.mAux2;
    mAux3 = other.mAux3;
}

ZRCommandElt::~ZRCommandElt()
{
    // The value goes first, while mTable still lists its cells, and the kept elements go last, so
    // that whatever they hold outlives the value that may depend on it.
    unalloc();
    delete mTable;
    delete mKeep;
}

bool ZRCommandElt::hasCells() const { return mTable->alloced() && mTable->get_dim1() > 0 && mTable->get_dim2() > 0; }

// The first cell decides: an element initialised with a null pointer has a table but counts as
// empty, and SetVal refuses it.
bool ZRCommandElt::alloced() const { return getScalarPtr() != nullptr; }

void* ZRCommandElt::getScalarPtr() const
{
    // The first cell is found through the table's lower bounds, not at a fixed index. For a list
    // or a matrix this yields its first entry.
    if (!hasCells()) return nullptr;
    const Array2d<void*>& t = *mTable;
    return t[t.get_lbd1()][t.get_lbd2()];
}

void ZRCommandElt::unalloc()
{
    if (!alloced()) return;
    // With no count the storage belongs to someone else and just the pointers are forgotten. With
    // two sharers the first release takes the count from 2 to 1 and frees nothing; the second
    // reaches 0 and deletes the count and each non-null cell.
    if (mShareCount && --*mShareCount == 0) {
        delete mShareCount;
        Array2d<void*>& t = *mTable;
        for (int r = t.get_lbd1(); r <= t.get_ubd1(); ++r)
            for (int c = t.get_lbd2(); c <= t.get_ubd2(); ++c)
                if (t[r][c]) FreeValue(t[r][c], mType);
    }
    mTable->unalloc();
    mShareCount = nullptr;
    // Cleared last, because FreeValue above needs the type code.
    mType = 0;
}

void ZRCommandElt::Init(void* p, int type, bool owned, bool readOnly, int memSize, ZRObject* parent, void* userPtr,
                        void* commandObject)
{
    // The old value may be freed here, so p must not be storage that this element itself owns.
    // Name, description, auxiliary texts, mResultOf and mFills are not reset by Init and keep
    // their earlier contents.
    unalloc();
    delete mKeep;
    mKeep = nullptr;
    mShareCount = nullptr;
    mTable->alloc(1, 1, 1, 1);
    (*mTable)[1][1] = p;
    // Ownership starts with one share, this element's. An owned p must have been allocated in the
    // way FreeValue releases its type, for example with new[] for ZRCMD_CHARBUF.
    if (owned) mShareCount = new int(1);
    mType = type;
    mDims = 0;
    mReadOnly = readOnly;
    mMemSize = memSize;
    mParent = parent;
    mUserPtr = userPtr;
    mCommandObject = commandObject;
}

bool ZRCommandElt::IsKindOf(const zrClassInfo* c) const
{
    // The type code is checked before the cast, since the cell could point at anything else. The
    // dimensions are not looked at, so for a list the first object gives the answer.
    if (mType != ZRCMD_OBJECT || !alloced()) return false;
    return static_cast<ZRObject*>(getScalarPtr())->IsKindOf(c);
}

ZRString ZRCommandElt::getAuxText(int k) const
{
    switch (k) {
        case 1:
            return mAux1;
        case 2:
            return mAux2;
        case 3:
            return mAux3;
        default:
            return ZRString();
    }
}

bool ZRCommandElt::SetVal(double v)
{
    // A read-only element may point at storage that must never change
    // (a class-name literal among them).
    if (mReadOnly || mDims != 0 || !alloced()) return false;
    void* p = getScalarPtr();
    switch (mType) {
        case ZRCMD_BOOL: {
            long long k = 0;
            // A bool takes exactly 0 or 1; 2 or 0.5 is refused and not read as true.
            if (zrWholeNumber(v, 0, 1, k) != ZRWHOLE_OK) return false;
            *static_cast<bool*>(p) = k != 0;
            return true;
        }
        case ZRCMD_CHAR:
            return WholeToInt(v, *static_cast<char*>(p));
        case ZRCMD_SHORT:
            return WholeToInt(v, *static_cast<short*>(p));
        case ZRCMD_INT:
            return WholeToInt(v, *static_cast<int*>(p));
        case ZRCMD_FLOAT:
            *static_cast<float*>(p) = static_cast<float>(v);
            return true;
        case ZRCMD_DOUBLE:
            *static_cast<double*>(p) = v;
            return true;
        case ZRCMD_COMPLEX:
            *static_cast<std::complex<double>*>(p) = std::complex<double>(v, 0);
            return true;
        case ZRCMD_CHARBUF:
            // Here the number is stored as its text, cut to the buffer if needed; a memSize of 0
            // gives false.
            return StoreInBuffer(static_cast<char*>(p), mMemSize, numtoA(v));
        case ZRCMD_STRING:
            *static_cast<ZRString*>(p) = numtoA(v);
            return true;
        case ZRCMD_PARAM_INT: {
            int k;
            // The value goes through a local int first, so the parameter is not touched when the
            // number is refused.
            if (!WholeToInt(v, k)) return false;
            static_cast<zrParameter<int>*>(p)->SetValue(k);
            return true;
        }
        case ZRCMD_PARAM_FLOAT:
            static_cast<zrParameter<float>*>(p)->SetValue(static_cast<float>(v));
            return true;
        case ZRCMD_PARAM_DOUBLE:
            static_cast<zrParameter<double>*>(p)->SetValue(v);
            return true;
        case ZRCMD_PARAM_COMPLEX:
            static_cast<zrParameter<std::complex<double>>*>(p)->SetValue(std::complex<double>(v, 0));
            return true;
        default:
            return false;
    }
}

bool ZRCommandElt::SetVal(const std::complex<double>& z)
{
    // A read-only element may point at storage that must never change
    // (a class-name literal among them).
    if (mReadOnly || mDims != 0 || !alloced()) return false;
    void* p = getScalarPtr();
    // Real and integer elements end in the default case even when the imaginary part is 0. The
    // text overload differs: it evaluates the text and accepts a complex result with a zero
    // imaginary part for them.
    switch (mType) {
        case ZRCMD_COMPLEX:
            *static_cast<std::complex<double>*>(p) = z;
            return true;
        case ZRCMD_CHARBUF:
            return StoreInBuffer(static_cast<char*>(p), mMemSize, numtoA(z));
        case ZRCMD_STRING:
            *static_cast<ZRString*>(p) = numtoA(z);
            return true;
        case ZRCMD_PARAM_COMPLEX:
            static_cast<zrParameter<std::complex<double>>*>(p)->SetValue(z);
            return true;
        default:
            return false;
    }
}

bool ZRCommandElt::SetVal(const char* text)
{
    // A read-only element may point at storage that must never change
    // (a class-name literal among them).
    if (mReadOnly || mDims != 0 || !alloced() || !text) return false;
    void* p = getScalarPtr();
    // A number is the whole text, evaluated: "0.1+0.2" is 0.3, never the
    // 0.1 its first characters spell; a text that is no number is refused.
    const auto number = [&](std::complex<double>& z) {
        ZRString why;
        // Names in the text are looked up in the parent's name space, or in none without a parent.
        // The reason for a failure stays in why and is dropped, so the caller learns no more than
        // false.
        return zrNamedVariable::EvaluateOnce(mParent ? mParent->GetNameSpace() : nullptr, ZRString(text), z, why);
    };
    std::complex<double> z;
    switch (mType) {
        case ZRCMD_BOOL:
        case ZRCMD_CHAR:
        case ZRCMD_SHORT:
        case ZRCMD_INT: {
            // An integer field takes a whole number it can hold, or nothing.
            long long lo = 0, hi = 0;
            // The result needs no test, because each of the four types handled here has a range.
            zrIntegerTypeRange(mType, lo, hi);
            long long v = 0;
            // The order matters: z is meaningful once number has succeeded, and v once the range
            // check has passed. For a short, "1+1" stores 2, while "2.5" and "40000" return false
            // and leave the old value.
            if (!number(z) || z.imag() != 0 || zrWholeNumber(z.real(), lo, hi, v) != ZRWHOLE_OK) return false;
            if (mType == ZRCMD_BOOL)
                *static_cast<bool*>(p) = v != 0;
            else if (mType == ZRCMD_CHAR)
                *static_cast<char*>(p) = static_cast<char>(v);
            else if (mType == ZRCMD_SHORT)
                *static_cast<short*>(p) = static_cast<short>(v);
            else
                *static_cast<int*>(p) = static_cast<int>(v);
            return true;
        }
        case ZRCMD_FLOAT:
        case ZRCMD_DOUBLE:
            // A text with a nonzero imaginary part is refused; the real part alone is never stored
            // in its place.
            if (!number(z) || z.imag() != 0) return false;
            if (mType == ZRCMD_FLOAT)
                *static_cast<float*>(p) = static_cast<float>(z.real());
            else
                *static_cast<double*>(p) = z.real();
            return true;
        case ZRCMD_COMPLEX:
            if (!number(z)) return false;
            *static_cast<std::complex<double>*>(p) = z;
            return true;
        case ZRCMD_CHARBUF:
            // A quoted text loses its outer blanks and quotes, whereas an unquoted one keeps its
            // blanks: a blank followed by "dev" in quotes stores dev, and the same without quotes
            // stores the blank too.
            return StoreInBuffer(static_cast<char*>(p), mMemSize, UnquoteText(QuotedOrAsIs(text)));
        case ZRCMD_STRING:
            *static_cast<ZRString*>(p) = UnquoteText(QuotedOrAsIs(text));
            return true;
        case ZRCMD_PARAM_INT: {
            // A number (or an expression with a value now) must be whole
            // and fit; an expression that has no value yet is bound and
            // checked where it is used.
            long long v = 0;
            // z and v serve this check alone. When number fails, the condition is false and the
            // text goes on to be bound below.
            if (number(z) && (z.imag() != 0 || zrWholeNumber(z.real(), -2147483647, 2147483647, v) != ZRWHOLE_OK))
                return false;
            // The text is passed on, not the value computed above, so that an expression over
            // variables stays an expression.
            return SetParameter(static_cast<zrParameter<int>*>(p), mParent, text);
        }
        case ZRCMD_PARAM_FLOAT:
            // Unlike the integer parameter, this type and the two below are not evaluated here
            // first; SetParameter alone decides.
            return SetParameter(static_cast<zrParameter<float>*>(p), mParent, text);
        case ZRCMD_PARAM_DOUBLE:
            return SetParameter(static_cast<zrParameter<double>*>(p), mParent, text);
        case ZRCMD_PARAM_COMPLEX:
            return SetParameter(static_cast<zrParameter<std::complex<double>>*>(p), mParent, text);
        default:
            return false;
    }
}

void ZRCommandElt::GetPtrArray(Array2d<void*>& table, int& type, int dims, int i, int j)
{
    // The type is reported in every case, even when no cells are delivered. A request for more
    // dimensions than the element has, or an index out of range, leaves table as the caller passed
    // it. The pointers come without a share, so the element must outlive their use.
    type = mType;
    const Array2d<void*>& t = *mTable;
    if (mDims == 0) {
        if (dims == 0) {
            table.alloc(1, 1, 1, 1);
            table[1][1] = getScalarPtr();
        }
        return;
    }
    if (mDims == 1) {
        if (dims == 1) {
            table = t;
        } else if (dims == 0) {
            // A list is stored as a single row, so its index i runs over the second dimension of
            // the table.
            if (!CheckRange(t.get_lbd2(), t.get_ubd2(), i)) return;
            void* p = t[t.get_lbd1()][i];
            table.alloc(1, 1, 1, 1);
            table[1][1] = p;
        }
        return;
    }
    if (dims == 2) {
        table = t;
    } else if (dims == 1) {
        if (!CheckRange(t.get_lbd1(), t.get_ubd1(), i)) return;
        const int lo = t.get_lbd2(), hi = t.get_ubd2();
        // Row i is copied out as a one-row table that keeps the matrix's column bounds. For a 3 by
        // 4 matrix with bounds from 1 and i = 2, it holds the pointers of cells (2,1) to (2,4).
        Array2d<void*> row(1, 1, lo, hi);
        for (int c = lo; c <= hi; ++c) row[1][c] = t[i][c];
        table = row;
    } else if (dims == 0) {
        if (!CheckRange(t.get_lbd1(), t.get_ubd1(), i) || !CheckRange(t.get_lbd2(), t.get_ubd2(), j)) return;
        void* p = t[i][j];
        table.alloc(1, 1, 1, 1);
        table[1][1] = p;
    }
}

ZRCommandElt ZRCommandEltRef(ZRObject& object)
{
    ZRCommandElt e;
    // The element is a writable reference without ownership or parent, and its copies carry no
    // share either. The object must therefore outlive them all.
    e.Init(&object, ZRCMD_OBJECT, false, false, 0, nullptr, nullptr, nullptr);
    return e;
}

// ---------------------------------------------------------------- texts

bool ToString(ZRString& out, void* p, int type)
{
    // A missing value still gives a printable text; the result false tells it from a real one.
    if (!p) {
        out = "????";
        return false;
    }
    switch (type) {
        case ZRCMD_BOOL:
            out = numtoA(*static_cast<bool*>(p) ? 1 : 0);
            return true;
        case ZRCMD_CHAR:
            // A char is shown as a number, so 'A' gives 65. The step through signed char makes the
            // byte 255 print as -1 whether or not plain char is signed.
            out = numtoA(static_cast<int>(static_cast<signed char>(*static_cast<char*>(p))));
            return true;
        case ZRCMD_SHORT:
            out = numtoA(static_cast<int>(*static_cast<short*>(p)));
            return true;
        case ZRCMD_INT:
            out = numtoA(*static_cast<int*>(p));
            return true;
        case ZRCMD_FLOAT:
            out = numtoA(*static_cast<float*>(p));
            return true;
        case ZRCMD_DOUBLE:
            out = numtoA(*static_cast<double*>(p));
            return true;
        case ZRCMD_COMPLEX:
            out = numtoA(*static_cast<std::complex<double>*>(p));
            return true;
        case ZRCMD_CHARBUF:
            out = static_cast<const char*>(p);
            return true;
        case ZRCMD_STRING:
            out = *static_cast<ZRString*>(p);
            return true;
        case ZRCMD_OBJECT:
            out = "";
            return true;
        case ZRCMD_PARAM_INT:
            // A parameter is shown by the expression it holds, not by its current value.
            out = static_cast<zrParameter<int>*>(p)->GetMyExpression();
            return true;
        case ZRCMD_PARAM_FLOAT:
            out = static_cast<zrParameter<float>*>(p)->GetMyExpression();
            return true;
        case ZRCMD_PARAM_DOUBLE:
            out = static_cast<zrParameter<double>*>(p)->GetMyExpression();
            return true;
        case ZRCMD_PARAM_COMPLEX:
            out = static_cast<zrParameter<std::complex<double>>*>(p)->GetMyExpression();
            return true;
        default:
            out = "????";
            return false;
    }
}

ZRString GetInfoString(ZRCommandElt& e)
{
    // Builds a line such as "size     INTEGER - number of points"; without a description the dash
    // is left out as well.
    ZRString s = e.getName();
    s += "     ";
    s += TypeText(e);
    const ZRString d = e.getDescription();
    if (!d.Empty()) {
        s += " - ";
        s += d;
    }
    return s;
}

ZRString UnquoteText(const ZRString& text)
{
    const int n = static_cast<int>(text.Length());
    const char* s = text.Chars();
    // A text not enclosed in a pair of quotes comes back unchanged, its backslashes included. The
    // length test keeps a lone quote from counting as a pair.
    if (n < 2 || s[0] != '"' || s[n - 1] != '"') return text;
    ZRString out("");
    for (int k = 1; k < n - 1; ++k) {
        char c = s[k];
        if (c == '\\') {
            // The index moves past the backslash here, so an escaped backslash cannot start
            // another escape.
            if (++k >= n - 1) break;  // a backslash at the very end is dropped
            c = s[k];
            if (c == 'n')
                c = '\n';
            else if (c == 'r')
                c = '\r';
            else if (c == 't')
                c = '\t';
        }
        out += c;
    }
    return out;
}

bool zrIsEscapedQuote(const char* text, int pos)
{
    int n = 0;
    // Backslashes pair up from the left, so an odd run before pos escapes the character and an
    // even one does not: \" is escaped, \\" is not. The character at pos itself is not examined,
    // and pos 0 gives false.
    for (int k = pos - 1; k >= 0 && text[k] == '\\'; --k) ++n;
    return (n & 1) != 0;
}

bool zrIntegerTypeRange(int type, long long& lo, long long& hi)
{
    // For a type that is not an integer, lo and hi stay untouched, so a caller with an arbitrary
    // type must test the result.
    switch (type) {
        case ZRCMD_BOOL:
            lo = 0;
            hi = 1;
            return true;
        case ZRCMD_CHAR:
            // The limits of plain char depend on the platform: usually -128 to 127 where it is
            // signed, 0 to 255 where it is not.
            lo = std::numeric_limits<char>::min();
            hi = std::numeric_limits<char>::max();
            return true;
        case ZRCMD_SHORT:
            lo = std::numeric_limits<short>::min();
            hi = std::numeric_limits<short>::max();
            return true;
        case ZRCMD_INT:
            lo = std::numeric_limits<int>::min();
            hi = std::numeric_limits<int>::max();
            return true;
        case ZRCMD_PARAM_INT:
            // The range zrStringToNumber<int> reads.
            lo = -2147483647;
            hi = 2147483647;
            return true;
        default:
            return false;
    }
}
