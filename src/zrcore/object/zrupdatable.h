// Evaluation on demand and object state files.
//
// An Updatable recomputes its result only when the checksum of its declared
// inputs differs from the checksum of the result it holds.  Before it
// computes, it looks for a state file in the cache directory whose header
// carries the same checksum and loads that instead.  State files are written
// to a temporary file of the same folder and renamed into place, so that a
// file under the state file's name is always complete.
//
// State-file header (little-endian): int32 format 1, class name in 16 bytes
// (zero padded; 16 or more characters are cut without terminator), int32
// state version, checksum words w0..w3; the body written by OnSaveState
// follows.  An empty checksum marks a file no reader reuses.
#ifndef ZRCORE_OBJECT_ZRUPDATABLE_H
#define ZRCORE_OBJECT_ZRUPDATABLE_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "zrcore/base/zrlock.h"
#include "zrcore/base/zrtask.h"
#include "zrcore/object/zrchecksum.h"
#include "zrcore/object/zrmessage.h"
#include "zrcore/object/zrobject.h"

class Updatable;

// Told of the outcome of each update (message kinds 6 to 10); the message's
// extra pointer is the progress data, its sender the root of the update.
typedef void (*zrProgressCallback)(ZRMessage& message, Updatable* object);

// Marks every update as a calculation: called with true when an update
// begins and false when it ends (nested updates nest).  The GUI installs it
// to open a run level, so that the run indicator turns and the duration of
// the outermost update is the run time of the last calculation; null in
// headless programs.
extern void (*zrUpdateScopeHook)(bool begin);

// Called before each evaluation when set; an error it sets fails the
// update as an error of the evaluation would.  Lets a test make any kind
// of object fail; null in the programs.
extern void (*zrEvaluationProbe)(Updatable& object);

class Updatable : public Checkable {
public:
    static zrClassInfo cinfo_Updatable;
    static zrClassInfo* getStaticClassInfo() { return &cinfo_Updatable; }

    Updatable();
    Updatable(const Updatable& other);
    Updatable& operator=(const Updatable& other);

    zrClassInfo* getClassInfo() const override;
    ~Updatable() override;
    bool LoadState() override;
    bool SaveState() override;
    void ResetTop() override;

    // Brings the object up to date for the receivers named in text
    // ("RECEIVERS:list;"; all when text has none, none filtered when text is
    // null or empty) and returns the checksum of the result.
    CheckSum Update(const char* text);

    void SetCheckSum(const CheckSum& c) { mCheckSum = c; }
    const CheckSum& GetCheckSum() const { return mCheckSum; }

    // The error of this object's last update when it failed (its own
    // evaluation, or an object it depends on), empty once an update has
    // succeeded.  Whatever the failed evaluation left behind is no result.
    std::string GetFailure() const;
    // The failure of this object, or of the first object it declares, at
    // any depth, whose last update failed after this object's last
    // successful update; empty when there is none.  (A failure met and
    // dealt with inside this object's own evaluation is older than its
    // success.)  A result read from this object answers with it
    // (zrPublishResults).  memory, when given, tells whether that failure
    // was memory running out (or a request left by an exception), which
    // is no answer to the inputs: a request that computes the result tries
    // again, where a read answers with it.
    std::string GetFailureInTree(bool* memory = nullptr);
    // Whether the last update failed and the inputs it failed with still
    // stand: the same update would fail again (or answer from what the
    // failed one left half done), so a read has nothing to bring up to date.
    bool FailedWithInputsNow();
    // The outcome of a computation a command ran outside an update, for an
    // object that only carries it: the pending error is its failure, none
    // a success (which a later failure of what it declares outdates).
    void MarkOutcome();
    // The pending error, met by a check of this object's inputs made before
    // its update, is the failure of that update: the result held is dropped.
    void MarkFailed();
    // The outcome of a request that was to fill this object's results
    // (zrRequestOutcome), begun when OutcomeStamp gave since: the pending
    // error is its failure (leftUndone: the request was left by an
    // exception), none a success, unless an update of this object made for
    // the request told that same outcome since (and, failing, the inputs it
    // failed with).
    void MarkRequestOutcome(uint64_t since, bool leftUndone);
    // The count of outcomes told so far, every object's.
    static uint64_t OutcomeStamp();

    // The state-file forms of the object base, which ZRObject's LoadState,
    // SaveState and ResetTop hand over to.
    static bool BaseLoadState(ZRObject& object);
    static bool BaseSaveState(ZRObject& object);
    static void BaseResetTop(ZRObject& object);

protected:
    // Kind 3 answers the out-of-date query, kind 5 installs the progress
    // callback; the rest goes to the object base.
    void OnMessage(ZRMessage& message) override;
    // Computes the result from the inputs.
    virtual void OnEvaluate();

private:
    class EvaluationLeftUndone;
    // The pending error as the object's failure, and as the failure of
    // these inputs unless memory ran out.
    void KeepFailure(const CheckSum& inputs);
    // Takes other's failure and when it and the last success happened.
    void CopyOutcome(const Updatable& other);
    CheckSum Update1(ZRObject* root, const char* receivers);
    void Report(int kind, ZRObject* root);
    // Writes path's state file through a temporary file of its folder; the
    // checksum goes in last, after a complete body (body false: a bare
    // header).  false when the file could not be made; an error set by
    // OnSaveState leaves a file with an empty checksum.
    static bool WriteStateFile(ZRObject& object, const char* path, const CheckSum& csum, bool body);
    // Reads path's state file when its header is accepted (and, with want,
    // carries that non-empty checksum): accepted tells, the file's checksum
    // goes to fileSum, the result is OnLoadState's.
    static bool ReadStateFile(ZRObject& object, const char* path, const CheckSum* want, CheckSum* fileSum,
                              bool& accepted);
    // The key's path when both a key and a handler are set, else null.
    const char* StatePath();

    zrSpinLock mLock;              // held for the whole update, children included
    CheckSum mCheckSum;            // inputs of the result held; empty: none
    zrProgressCallback mProgress;  // null: none
    void* mProgressData;
    mutable std::mutex mFailureLock;  // a reader may ask while another thread updates
    std::string mFailure;             // see GetFailure
    bool mFailureForMemory = false;   // mFailure is memory running out (see GetFailureInTree)
    uint64_t mFailureSeq = 0;         // when the last update failed, in updates ended so far
    uint64_t mSuccessSeq = 0;         // when the last update succeeded
    // The inputs the last update failed with (empty: unknown); see
    // FailedWithInputsNow.
    CheckSum mFailedInputs;
    // The checksum of the inputs as they are, with the pending error set
    // aside; empty when it cannot be taken.
    CheckSum InputsNow();
    void SetFailure(const char* why);
    static void FindFailure(ZRMessage& m, ZRObject* receiver);

    friend class GetUpdatedCheckSumEvent;
    friend class GetCheckSumEvent;
    friend class LoopDeclareTask;
};

// Brings many Updatable children of one object up to date on the worker
// pool; their checksums are combined in index order afterwards, so the
// result equals declaring them one after another.
class LoopDeclareTask : public zrTask {
public:
    LoopDeclareTask(int capacity, Checkable* owner, DepTreeEvent& event);
    ~LoopDeclareTask() override;
    LoopDeclareTask(const LoopDeclareTask&) = delete;
    LoopDeclareTask& operator=(const LoopDeclareTask&) = delete;

    // Beyond the capacity: "CodeError 1 in LoopDeclareTask\n", not added.
    void AddObject(Updatable* object);
    // In place of declaring each added child to the event.
    void DeclareObjects();

    using zrTask::Run;
    void Run(int from, int to, int step) const override;

    int getCount() const { return count; }

private:
    CheckSum* checksums;  // positions 1 .. capacity
    int32_t count;
    int32_t capacity;
    Updatable** items;  // positions 1 .. capacity
    Checkable* owner;
    DepTreeEvent* event;
};

ZRCORE_API_END
#endif
