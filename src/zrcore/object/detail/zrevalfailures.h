// How many expressions of named variables failed to evaluate on this thread
// (an error of the evaluator such as a division by zero, a circular
// reference, a chain of references too deep).  Such an expression reads as
// 0 with a warning; the parameter setter compares the count before and
// after the first evaluation of a new expression, so that it can refuse
// one that gives no number.  Internal to src/zrcore/object.
#ifndef ZRCORE_OBJECT_DETAIL_ZREVALFAILURES_H
#define ZRCORE_OBJECT_DETAIL_ZREVALFAILURES_H

#include <string>

namespace zrobject_detail {
unsigned EvaluationFailures();
// The reason of the last of them ("division by zero"), without a line feed.
std::string LastEvaluationFailure();

// While an update gathers the checksum of its inputs or computes, on this
// thread: a value read whose expression names a variable that does not
// exist then fails the update (with the warning's text) instead of being
// computed with 0.
bool DeclaringUpdateInputs();
struct UpdateInputsScope {
    UpdateInputsScope();
    ~UpdateInputsScope();
    UpdateInputsScope(const UpdateInputsScope&) = delete;
    UpdateInputsScope& operator=(const UpdateInputsScope&) = delete;
};
}  // namespace zrobject_detail

#endif
