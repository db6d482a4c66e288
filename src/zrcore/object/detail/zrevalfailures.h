// How many expressions of named variables failed to evaluate on this thread
// (an error of the evaluator such as a division by zero, a circular
// reference, a chain of references too deep).  Such an expression reads as
// 0 with a warning; the parameter setter compares the count before and
// after the first evaluation of a new expression, so that it can refuse
// one that gives no number.  Internal to src/zrcore/object.
#ifndef ZRCORE_OBJECT_DETAIL_ZREVALFAILURES_H
#define ZRCORE_OBJECT_DETAIL_ZREVALFAILURES_H

namespace zrobject_detail {
unsigned EvaluationFailures();
}  // namespace zrobject_detail

#endif
