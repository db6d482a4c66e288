/*
 * Decides whether an object's result can be kept, loaded from disk or must be computed, and
 * records how each attempt ended. A request enters at Update, which hands over to Update1; that
 * walks the declared children with a GetUpdatedCheckSumEvent, whose DeclareChild calls Update1 on
 * each Updatable child, so inputs are current before their sums are combined. The combined sum is
 * compared with the one held, then with a state file's header, and OnEvaluate runs only when
 * neither matches. GetCheckSumEvent makes the same walk without computing anything, for queries.
 * Outcomes are stamped from one process-wide counter, so failures and successes of different
 * objects can be ordered in time.
 */
#include "zrcore/object/zrupdatable.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "zrcore/base/zrerror.h"
#include "zrcore/base/zrfpu.h"
#include "zrcore/base/zrguard.h"
#include "zrcore/object/detail/zrevalfailures.h"
#include "zrcore/object/zrsfhandler.h"
#include "zrcore/platform/zrfolders.h"

namespace {

ZRObject* NewUpdatable() { return new Updatable; }

// A default-constructed checksum stands for "no result" throughout, so equality with another
// checksum means something only after this test has ruled it out.
bool IsEmpty(const CheckSum& c) { return c == CheckSum(); }

// 4 bytes of format, 16 of class name, 4 of version and 16 of checksum make 40; the checksum
// therefore starts at 4 + 16 + 4 = 24. ReadStateFile uses the same offsets as literals, so both
// sides must change together.
const int kHeaderSize = 40;
const int kCheckSumOffset = 24;

// Shifts instead of a memory copy keep the file the same on any host byte order: 0x01020304 is
// stored as 04 03 02 01.
void PutWord(unsigned char* b, uint32_t u)
{
    b[0] = static_cast<unsigned char>(u);
    b[1] = static_cast<unsigned char>(u >> 8);
    b[2] = static_cast<unsigned char>(u >> 16);
    b[3] = static_cast<unsigned char>(u >> 24);
}

uint32_t GetWord(const unsigned char* b)
{
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

void PutCheckSum(unsigned char* b, const CheckSum& c)
{
    PutWord(b, c.w0);
    PutWord(b + 4, c.w1);
    PutWord(b + 8, c.w2);
    PutWord(b + 12, c.w3);
}

bool WriteHeader(FILE* f, const char* className, int32_t version, const CheckSum& c)
{
    // The zeroed buffer supplies the padding and the terminator of a short name: 15 characters
    // leave one zero byte, 16 leave none and ReadStateFile will refuse the file.
    unsigned char h[kHeaderSize] = {};
    PutWord(h, 1);
    const size_t n = className ? std::strlen(className) : 0;
    std::memcpy(h + 4, className ? className : "", n < 16 ? n : 16);
    PutWord(h + 20, static_cast<uint32_t>(version));
    PutCheckSum(h + kCheckSumOffset, c);
    return std::fwrite(h, 1, kHeaderSize, f) == static_cast<size_t>(kHeaderSize);
}

}  // namespace

zrClassInfo Updatable::cinfo_Updatable("Updatable", &Checkable::cinfo_Checkable, nullptr, NewUpdatable);

// ---------------------------------------------------------------- state files

bool Updatable::WriteStateFile(ZRObject& o, const char* path, const CheckSum& csum, bool body)
{
    if (!path || !*path) return false;
    std::string dir(path);
    const size_t slash = dir.rfind('/');
    // The folder of the target: "a/b" gives "a", "/b" gives "/", and "b" gives ".". The temporary
    // file is made there so that the final rename stays within one folder.
    dir = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : dir.substr(0, slash);
    std::string tmp;
    FILE* f = zrPlatformCreateTempIn(dir.c_str(), ".sfw", tmp);
    if (!f) return false;
    // The checksum stays empty until the body is complete, and the name is
    // given only to a complete file.
    bool ok = WriteHeader(f, o.getClassName(), o.mStateVersion, CheckSum());
    bool bodyOk = true;
    if (ok && body) {
        o.OnSaveState(f);
        // OnSaveState reports through the pending error, so one that was already pending before
        // the call also counts as an incomplete body.
        bodyOk = !zrerr();
    }
    ok = ok && !std::ferror(f);
    // After a failed body the header keeps its empty checksum, yet the file is still put in place
    // and the function can return true. Callers therefore test zrerr() as well as the result.
    if (ok && bodyOk && !IsEmpty(csum)) {
        unsigned char b[16];
        PutCheckSum(b, csum);
        ok = std::fseek(f, kCheckSumOffset, SEEK_SET) == 0 && std::fwrite(b, 1, 16, f) == 16;
    }
    // A state written again unchanged (a project's text is written, and
    // with it every mode list's state, each time it is shown or saved) leaves
    // the file under the name as it is: no sync, no rename.
    if (ok && zrPlatformSameFileContent(f, path)) {
        std::fclose(f);
        zrPlatformRemoveFile(tmp.c_str());
        return true;
    }
    // The close stands first in the condition so that the file is closed even when an earlier step
    // failed.
    ok = zrPlatformSyncClose(f) && ok;
    if (ok && zrPlatformReplaceFile(tmp.c_str(), path)) return true;
    zrPlatformRemoveFile(tmp.c_str());
    // An older file under the name may hold a result of the same inputs
    // that failed to load; it must not be tried again.
    zrPlatformRemoveFile(path);
    return false;
}

// Two answers come back: accepted false means the header was refused and the object is untouched,
// while accepted true with a false result means OnLoadState ran and may have changed the object
// before failing.
bool Updatable::ReadStateFile(ZRObject& o, const char* path, const CheckSum* want, CheckSum* fileSum, bool& accepted)
{
    accepted = false;
    FILE* f = zrPlatformOpenNoFollow(path, "rb");
    if (!f) return false;
    unsigned char h[kHeaderSize];
    if (std::fread(h, 1, kHeaderSize, f) != static_cast<size_t>(kHeaderSize)) {
        std::fclose(f);
        return false;
    }
    const int32_t format = static_cast<int32_t>(GetWord(h));
    const int32_t version = static_cast<int32_t>(GetWord(h + 20));
    CheckSum c;
    c.w0 = GetWord(h + 24);
    c.w1 = GetWord(h + 28);
    c.w2 = GetWord(h + 32);
    c.w3 = GetWord(h + 36);
    // A name field without terminator (16 characters or more) never matches.
    const char* name = reinterpret_cast<const char*>(h + 4);
    const bool terminated = std::memchr(name, 0, 16) != nullptr;
    // An older state version is let through and passed to OnLoadState, which has to cope with it;
    // a newer one is refused. The checksum is judged only when want is given, so a plain load also
    // takes a file whose checksum is empty.
    if (format != 1 || !terminated || std::strcmp(name, o.getClassName()) != 0 || version > o.mStateVersion ||
        (want && (IsEmpty(c) || c != *want))) {
        std::fclose(f);
        return false;
    }
    accepted = true;
    if (fileSum) *fileSum = c;
    bool r;
    {
        const zrUncheckedStateScope unchecked(SFHandler::IsFromUncheckedPack(path));
        r = o.OnLoadState(f, version);
    }
    std::fclose(f);
    return r;
}

namespace {

// The key's path when the object has both a key and a handler.
const char* PathOf(SFHandler* handler, const char* key)
{
    return handler && key ? handler->RegisterSFHandle(key) : nullptr;
}

}  // namespace

const char* Updatable::StatePath() { return PathOf(mSFHandler, mSFKey); }

// Writes an empty checksum, since a plain ZRObject holds no sum of its inputs; Update1 would never
// accept such a file. Without a cache directory it returns false and sets no error, whereas a
// missing path does set one.
bool Updatable::BaseSaveState(ZRObject& o)
{
    const char* path = PathOf(o.mSFHandler, o.mSFKey);
    if (SFHandler::getCacheDir().Empty()) return false;
    if (!path || !*path) {
        zrerr().set("no state file specified\n");
        return false;
    }
    if (!WriteStateFile(o, path, CheckSum(), true)) {
        wlprintf("could not open state file \n%s\n", path);
        wlprintf("State not saved\n");
        return false;
    }
    // WriteStateFile can succeed although OnSaveState failed; the object then still counts as
    // changed.
    if (zrerr()) return false;
    o.mStateChanged = false;
    return true;
}

bool Updatable::BaseLoadState(ZRObject& o)
{
    const char* path = PathOf(o.mSFHandler, o.mSFKey);
    if (!path) return false;
    bool accepted;
    const bool r = ReadStateFile(o, path, nullptr, nullptr, accepted);
    if (!accepted) return false;
    if (r) o.mStateChanged = false;
    return r;
}

// Resets the object and then replaces its state file by a bare header, so that the former body
// cannot be loaded again. An object with a path must have a non-zero state version.
void Updatable::BaseResetTop(ZRObject& o)
{
    o.OnReset();
    const char* path = PathOf(o.mSFHandler, o.mSFKey);
    if (!path || !*path) return;
    if (o.mStateVersion == 0) {
        ZRCODEERROR("ZRObject::ResetTop");
        return;
    }
    if (WriteStateFile(o, path, CheckSum(), false)) o.mStateChanged = false;
}

// ---------------------------------------------------------------- Updatable

Updatable::Updatable() : mLock(""), mProgress(nullptr), mProgressData(nullptr) {}

// The lock is new, not shared, and mFailedInputs starts empty, so FailedWithInputsNow is false for
// a fresh copy even when it carries a failure.
Updatable::Updatable(const Updatable& o)
    : Checkable(o),
      mLock(""),
      mCheckSum(o.mCheckSum),
      mProgress(o.mProgress),
      mProgressData(o.mProgressData)
{
    CopyOutcome(o);
}

Updatable& Updatable::operator=(const Updatable& o)
{
    if (&o == this) return *this;
    Checkable::operator=(o);
    mCheckSum = o.mCheckSum;
    mProgress = o.mProgress;
    mProgressData = o.mProgressData;
    CopyOutcome(o);
    return *this;
}

void Updatable::CopyOutcome(const Updatable& o)
{
    // As it stands, no failure included: a copy of an object without one
    // has none either.
    std::string failure;
    // The values pass through locals so that the two failure locks are never held together; two
    // objects copied into each other by different threads cannot deadlock.
    uint64_t failed = 0, succeeded = 0;
    bool memory = false;
    {
        const std::lock_guard<std::mutex> guard(o.mFailureLock);
        failure = o.mFailure;
        failed = o.mFailureSeq;
        succeeded = o.mSuccessSeq;
        memory = o.mFailureForMemory;
    }
    const std::lock_guard<std::mutex> guard(mFailureLock);
    mFailure = failure;
    mFailureForMemory = memory;
    mFailureSeq = failed;
    mSuccessSeq = succeeded;
}

std::string Updatable::GetFailure() const
{
    const std::lock_guard<std::mutex> guard(mFailureLock);
    return mFailure;
}

namespace {
// Incremented before use, so the first stamp is 1 and a stamp of 0 means that the event has not
// happened.
std::atomic<uint64_t> gUpdatesEnded{0};

// What a walk for a failure looks for: failures after `after`.
struct FailureSearch {
    uint64_t after = 0;
    std::string found;
    bool memory = false;
};
}  // namespace

// A null reason records a success. The stamp is drawn while the failure lock is held, so a reader
// sees text and stamp change together. The stamp of the opposite outcome stays, which lets
// MarkRequestOutcome compare the two.
void Updatable::SetFailure(const char* why)
{
    // Memory running out, or a request left by an exception, is no answer
    // to the inputs: a request tries the work again.
    const bool memory = why && (!zrerr() || zrerr().detail == ZRDETAIL_OUT_OF_MEMORY);
    const std::lock_guard<std::mutex> guard(mFailureLock);
    const uint64_t now = ++gUpdatesEnded;
    mFailureForMemory = memory;
    mFailure = why ? why : "";
    // A failure always has words, so that it never reads as none.
    if (why && mFailure.empty()) mFailure = "update failed\n";
    if (why)
        mFailureSeq = now;
    else
        mSuccessSeq = now;
}

void Updatable::MarkFailed()
{
    if (!zrerr()) return;
    mCheckSum = CheckSum();
    // The inputs are left unknown, so FailedWithInputsNow answers false and a later request tries
    // again.
    mFailedInputs = CheckSum();
    SetFailure(zrerr().chars());
}

void Updatable::MarkOutcome()
{
    if (zrerr()) {
        MarkFailed();
        return;
    }
    SetFailure(nullptr);
}

uint64_t Updatable::OutcomeStamp() { return gUpdatesEnded.load(); }

void Updatable::MarkRequestOutcome(uint64_t since, bool leftUndone)
{
    const bool failed = leftUndone || zrerr();
    {
        // With since 10, a failure stamped 12 and a success stamped 8, a failed request returns
        // here and the inputs kept with that failure survive. Had the last failure been stamped 9,
        // it would predate the request and a new one would be recorded. The block ends before
        // SetFailure, which takes the same non-recursive mutex.
        const std::lock_guard<std::mutex> guard(mFailureLock);
        const bool toldFailure = mFailureSeq > since && mFailureSeq > mSuccessSeq;
        const bool toldSuccess = mSuccessSeq > since && mSuccessSeq > mFailureSeq;
        if (failed ? toldFailure : toldSuccess) return;
    }
    if (!failed) {
        SetFailure(nullptr);
        return;
    }
    mCheckSum = CheckSum();
    mFailedInputs = CheckSum();
    SetFailure(zrerr() ? zrerr().chars() : "the request was left undone\n");
}

void Updatable::KeepFailure(const CheckSum& inputs)
{
    // Whatever the failure, what the evaluation left behind is no result:
    // every read answers with it.  Memory running out is no answer to the
    // inputs, though: the same update may succeed once memory is free, so
    // it is not kept as their failure, and the next request tries again.
    SetFailure(zrerr().chars());
    mFailedInputs = zrerr().detail == ZRDETAIL_OUT_OF_MEMORY ? CheckSum() : inputs;
}

bool Updatable::FailedWithInputsNow()
{
    // The cheap tests come first, as InputsNow walks the whole tree below. If that walk fails it
    // gives an empty sum, which cannot equal the non-empty one kept here.
    if (GetFailure().empty() || IsEmpty(mFailedInputs)) return false;
    return InputsNow() == mFailedInputs;
}

CheckSum Updatable::InputsNow()
{
    // The pending error is moved aside so that the test after the walk sees only errors of the
    // walk itself. Those are dropped and the original is put back, which lets Update1 call this
    // while its own failure is still pending.
    Error pending;
    zrerr().transferto(pending);
    setFPUcontrol();
    GetCheckSumEvent e;
    OnDeclareChildren(e);
    const CheckSum now = zrerr() ? CheckSum() : e.csum;
    zrerr().reset();
    pending.transferto(zrerr());
    return now;
}

// Called for each receiver of the message sent by GetFailureInTree. Once something is found the
// remaining receivers are passed over, so the first failure met wins; the class test must precede
// the cast.
void Updatable::FindFailure(ZRMessage& m, ZRObject* receiver)
{
    FailureSearch& s = *static_cast<FailureSearch*>(m.extra);
    if (!s.found.empty() || !receiver->IsKindOf(&Updatable::cinfo_Updatable)) return;
    const Updatable& u = *static_cast<Updatable*>(receiver);
    const std::lock_guard<std::mutex> guard(u.mFailureLock);
    if (!u.mFailure.empty() && u.mFailureSeq > s.after) {
        s.found = u.mFailure;
        s.memory = u.mFailureForMemory;
    }
}

std::string Updatable::GetFailureInTree(bool* memory)
{
    FailureSearch s;
    {
        const std::lock_guard<std::mutex> guard(mFailureLock);
        if (!mFailure.empty()) {
            if (memory) *memory = mFailureForMemory;
            return mFailure;
        }
        // Only failures later than this object's last success count. If that success has stamp 6,
        // a child's failure stamped 4 is ignored and one stamped 9 is reported. The lock is
        // released before the message goes out because FindFailure locks each receiver it
        // examines.
        s.after = mSuccessSeq;
    }
    sendMessage("", ZRMSG_CALL, reinterpret_cast<void*>(&Updatable::FindFailure), &s);
    if (memory) *memory = s.memory;
    return s.found;
}

Updatable::~Updatable() = default;

zrClassInfo* Updatable::getClassInfo() const { return &cinfo_Updatable; }

void Updatable::OnEvaluate() {}

void Updatable::Report(int kind, ZRObject* root)
{
    if (!mProgress) return;
    ZRMessage m("", kind, nullptr, mProgressData);
    m.sender = root;
    mProgress(m, this);
}

CheckSum Updatable::Update(const char* text)
{
    // The string must stay alive until Update1 returns, as only its character pointer is passed
    // down the tree.
    const ZRString receivers = zrReceiversOfText(text);
    return Update1(this, receivers.Chars());
}

void (*zrUpdateScopeHook)(bool begin) = nullptr;
void (*zrEvaluationProbe)(Updatable& object) = nullptr;

namespace {
// Pairs the two hook calls on every way out of an update, early returns and exceptions included.
struct UpdateScope {
    UpdateScope()
    {
        if (zrUpdateScopeHook) zrUpdateScopeHook(true);
    }
    ~UpdateScope()
    {
        if (zrUpdateScopeHook) zrUpdateScopeHook(false);
    }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;
};
}  // namespace

// Marks the object out of date when its evaluation is left by an exception.
class Updatable::EvaluationLeftUndone {
public:
    explicit EvaluationLeftUndone(Updatable& u) : mU(u), mUncaught(std::uncaught_exceptions()) {}
    ~EvaluationLeftUndone()
    {
        // Comparing counts rather than testing for any exception keeps this right when the update
        // itself runs during unwinding: started at 1, a normal end still reads 1, while an
        // exception from the evaluation reads 2.
        if (std::uncaught_exceptions() <= mUncaught) return;
        mU.mInProgressCheckSum = CheckSum();
        mU.mCheckSum = CheckSum();
        mU.mStateChanged = true;
    }
    EvaluationLeftUndone(const EvaluationLeftUndone&) = delete;
    EvaluationLeftUndone& operator=(const EvaluationLeftUndone&) = delete;

private:
    Updatable& mU;
    int mUncaught;
};

// Runs in a fixed order: children first, then comparison with the held sum, then the state file,
// then evaluation, and writing the file last. The returned checksum is what the parent appends to
// its own; it is empty after a failure and for an object that is not a receiver.
CheckSum Updatable::Update1(ZRObject* root, const char* receivers)
{
    const UpdateScope scope;
    zrAutoLock guard(mLock);
    const zrFPCalculation calculation;
    const char* path = StatePath();
    if (path && mStateVersion == 0) ZRCODEERROR("Updatable::Update");
    // A code error, even one pending from before, ends the update before any child is visited.
    if (static_cast<int>(zrerr()) == ZRERR_CODE) {
        mCheckSum = CheckSum();
        Report(ZRMSG_FAILED, root);
        return CheckSum();
    }
    // An error of something before this update is not this object's
    // failure: it is walked as before and its result left as it was.
    const bool ownWalk = !zrerr() && IsReceiver(receivers, this);

    if (!IsReceiver(receivers, this)) {
        // Receivers further down are still brought up to date.
        setFPUcontrol();
        GetUpdatedCheckSumEvent e(root, receivers);
        OnDeclareChildren(e);
        Report(ZRMSG_NOT_RECEIVER, root);
        return CheckSum();
    }

    setFPUcontrol();
    // The receiver list is not passed on below a receiver: its children get null, so that its
    // inputs are not filtered by name.
    GetUpdatedCheckSumEvent e(root, nullptr);
    {
        const zrobject_detail::UpdateInputsScope inputs;
        OnDeclareChildren(e);
    }
    const CheckSum fresh = e.csum;
    if (zrerr()) {
        // An input failed: what this object holds was computed from inputs
        // that are no longer there.
        if (ownWalk) {
            mCheckSum = CheckSum();
            // The sum from the failed walk is of no use, since a failed child contributes an empty
            // one. InputsNow takes it again without computing, in the form FailedWithInputsNow
            // later compares.
            KeepFailure(InputsNow());
        }
        Report(ZRMSG_FAILED, root);
        return CheckSum();
    }
    // The empty test is needed because an empty sum means no result is held, whatever the fresh
    // one is.
    if (!IsEmpty(mCheckSum) && mCheckSum == fresh) {
        SetFailure(nullptr);
        Report(ZRMSG_UNCHANGED, root);
        return mCheckSum;
    }

    bool loaded = false;
    if (path) {
        bool accepted;
        loaded = ReadStateFile(*this, path, &fresh, nullptr, accepted);
    }
    // A state file that fails to load does not fail the update: the error is printed and cleared,
    // and the object is evaluated instead.
    if (zrerr()) {
        lprintf("***WARNING***: %s\n", zrerr().chars());
        zrerr().reset();
        loaded = false;
    }
    if (!loaded) {
        // While the evaluation runs, getUpdatedCheckSum without a text answers with this sum
        // instead of walking the children again.
        mInProgressCheckSum = fresh;
        // An evaluation left by an exception (memory ran out) has results
        // partly rewritten: it is marked out of date, so that no later
        // request takes them for the results of either set of inputs.
        const EvaluationLeftUndone undone(*this);
        const zrobject_detail::UpdateInputsScope inputs;
        if (zrEvaluationProbe) zrEvaluationProbe(*this);
        // An error set by the probe skips the evaluation and then takes the same failure path as
        // an error of OnEvaluate.
        if (!zrerr()) OnEvaluate();
        mInProgressCheckSum = CheckSum();
        mStateChanged = true;
    }
    if (zrerr()) {
        mCheckSum = CheckSum();
        if (ownWalk) KeepFailure(fresh);
        Report(ZRMSG_FAILED, root);
        return CheckSum();
    }
    mCheckSum = fresh;
    SetFailure(nullptr);

    if (path && !loaded) {
        // Failing to store the state does not fail the update: the result in memory stands, its
        // checksum is returned, and mStateChanged stays true.
        if (!WriteStateFile(*this, path, mCheckSum, true)) {
            wlprintf("could not open state file \n%s\n", path);
            Report(ZRMSG_EVALUATED, root);
            return mCheckSum;
        }
        if (!zrerr()) mStateChanged = false;
        Report(ZRMSG_EVALUATED, root);
        return mCheckSum;
    }
    Report(loaded ? ZRMSG_LOADED : ZRMSG_EVALUATED, root);
    return mCheckSum;
}

bool Updatable::SaveState()
{
    const char* path = StatePath();
    if (!path || !*path) {
        zrerr().set("no state file specified\n");
        return false;
    }
    // Unlike BaseSaveState this stores the checksum of the result held, so a later Update with the
    // same inputs can load the file.
    if (!WriteStateFile(*this, path, mCheckSum, true)) {
        wlprintf("could not open state file \n%s\n", path);
        wlprintf("State not saved\n");
        return false;
    }
    if (zrerr()) return false;
    mStateChanged = false;
    return true;
}

bool Updatable::LoadState()
{
    if (zrerr()) {
        mCheckSum = CheckSum();
        return false;
    }
    const char* path = StatePath();
    if (!path) return false;
    bool accepted;
    CheckSum fileSum;
    // No checksum is demanded here; the object takes over the one in the file, and the next Update
    // finds out whether it still fits the inputs. A refused file leaves the held checksum alone,
    // but a body that fails to load clears it.
    const bool r = ReadStateFile(*this, path, nullptr, &fileSum, accepted);
    if (!accepted) return false;
    if (r) {
        mCheckSum = fileSum;
        mStateChanged = false;
    } else {
        mCheckSum = CheckSum();
    }
    return r;
}

void Updatable::ResetTop()
{
    // With the held sum cleared, and an empty one in the file that BaseResetTop writes, neither
    // shortcut of Update1 can bring back the old result.
    mCheckSum = CheckSum();
    BaseResetTop(*this);
}

void Updatable::OnMessage(ZRMessage& m)
{
    switch (m.kind) {
        case ZRMSG_OUT_OF_DATE: {
            bool outOfDate = true;
            if (!IsEmpty(mCheckSum)) {
                setFPUcontrol();
                GetCheckSumEvent e;
                OnDeclareChildren(e);
                outOfDate = e.csum != mCheckSum;
            }
            // The answer is or-ed in because one flag is shared by the objects the message
            // reaches: a single stale object makes IsOutOfDate true and a current one cannot clear
            // it. An object without a result counts as stale without a walk.
            if (m.data) *static_cast<bool*>(m.data) |= outOfDate;
            break;
        }
        case ZRMSG_PROGRESS:
            mProgress = reinterpret_cast<zrProgressCallback>(m.data);
            mProgressData = m.extra;
            break;
        default:
            DepTreeMessageEvent::BaseOnMessage(*this, m);
            break;
    }
}

// ---------------------------------------------------------------- Checkable

CheckSum Checkable::getCurrCheckSum()
{
    setFPUcontrol();
    GetCheckSumEvent e;
    OnDeclareChildren(e);
    return e.csum;
}

CheckSum Checkable::getUpdatedCheckSum(const char* text)
{
    // Only a request without text takes the shortcut; one that names receivers still walks the
    // children.
    if (!IsEmpty(mInProgressCheckSum) && !text) return mInProgressCheckSum;
    const ZRString receivers = zrReceiversOfText(text);
    return getUpdatedCheckSum1(this, receivers.Chars());
}

CheckSum Checkable::getUpdatedCheckSum1(ZRObject* root, const char* receivers)
{
    setFPUcontrol();
    GetUpdatedCheckSumEvent e(root, receivers);
    OnDeclareChildren(e);
    return e.csum;
}

bool Checkable::IsOutOfDate()
{
    bool outOfDate = false;
    sendMessage("", ZRMSG_OUT_OF_DATE, &outOfDate, nullptr);
    return outOfDate;
}

// ---------------------------------------------------------------- check-sum events

void GetUpdatedCheckSumEvent::DeclareChild(ZRObject* child)
{
    if (!child) return;
    CheckSum c;
    // Updatable has to be tested before Checkable, its base class; the other way round its
    // children would be walked but the object itself never evaluated.
    if (child->IsKindOf(&Updatable::cinfo_Updatable))
        c = static_cast<Updatable*>(child)->Update1(root, receivers);
    else if (child->IsKindOf(&Checkable::cinfo_Checkable))
        c = static_cast<Checkable*>(child)->getUpdatedCheckSum1(root, receivers);
    else
        return;
    csum.Append(c);
}

void GetCheckSumEvent::DeclareChild(ZRObject* child)
{
    if (!child || !child->IsKindOf(&Checkable::cinfo_Checkable)) return;
    setFPUcontrol();
    // Each child is summed in an event of its own and appended as one value, just as Update1
    // returns one sum per child. The two walks must combine sums alike, or the out-of-date query
    // would report current objects as stale.
    GetCheckSumEvent e;
    child->OnDeclareChildren(e);
    csum.Append(e.csum);
}

// ---------------------------------------------------------------- LoopDeclareTask

LoopDeclareTask::LoopDeclareTask(int aCapacity, Checkable* aOwner, DepTreeEvent& aEvent)
    : zrTask("LoopDeclareTask"),
      checksums(nullptr),
      count(0),
      capacity(aCapacity > 0 ? aCapacity : 0),
      items(nullptr),
      owner(aOwner),
      event(&aEvent)
{
    // Both tables before either is kept: a constructor that throws runs no
    // destructor.
    std::unique_ptr<CheckSum[]> sums(new CheckSum[capacity + 1]);
    // One extra element because positions start at 1. The trailing parentheses null the pointers,
    // and Run skips null items.
    items = new Updatable*[capacity + 1]();
    checksums = sums.release();
}

LoopDeclareTask::~LoopDeclareTask()
{
    // Only the tables are freed; the objects listed in them are not owned by the task.
    delete[] checksums;
    delete[] items;
}

void LoopDeclareTask::AddObject(Updatable* object)
{
    // With capacity 2 the objects go to positions 1 and 2, and a third sets the error.
    if (count < capacity) {
        items[++count] = object;
        return;
    }
    zrerr().set("CodeError 1 in LoopDeclareTask\n");
}

void LoopDeclareTask::DeclareObjects()
{
    if (event->kind == 2) {
        // Workers may finish in any order, so each stores its sum at its own index and the sums
        // are appended only after the loop has ended. For other event kinds the children are
        // declared one by one on the calling thread.
        if (count >= 1) zrTask::SpawnLoopSync(this, 1, count, 1, zrerr());
        CheckSum* c = getEvtCsum(*event);
        for (int i = 1; i <= count; ++i) c->Append(checksums[i]);
        return;
    }
    for (int i = 1; i <= count; ++i) event->DeclareChild(items[i]);
}

void LoopDeclareTask::Run(int from, int to, int step) const
{
    // A step of zero or less would keep the loop from ever ending.
    if (step < 1) step = 1;
    for (int i = from; i <= to; i += step) {
        Updatable* item = items[i];
        if (item) {
            switch (event->kind) {
                case 1: {
                    DepTreeMessageEvent& me = static_cast<DepTreeMessageEvent&>(*event);
                    if (me.message) DepTreeMessageEvent::Walk(*item, me.mode, me.receivers, *me.message);
                    break;
                }
                case 2: {
                    GetUpdatedCheckSumEvent& ge = static_cast<GetUpdatedCheckSumEvent&>(*event);
                    checksums[i] = item->Update1(ge.root, ge.receivers);
                    break;
                }
                case 3: {
                    setFPUcontrol();
                    GetCheckSumEvent e;
                    item->OnDeclareChildren(e);
                    checksums[i] = e.csum;
                    break;
                }
                default:
                    break;
            }
        }
        // After an error the rest of this range is skipped and its sums keep their initial value;
        // the pending error, not the combined sum, tells the caller that the walk failed.
        if (zrerr()) break;
    }
}
