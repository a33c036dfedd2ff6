/*
 * Keeps each thread's open tracking scopes as a stack, so a read is recorded by the innermost
 * alone; scopes must close in reverse order.
 */
#include "ChangeHub.h"

namespace qb::objectstore {

namespace {
thread_local ChangeHub::Tracking* innermost = nullptr;
}

ChangeHub::Tracking::Tracking()
    : outer_(innermost)
{
    innermost = this;
}

ChangeHub::Tracking::~Tracking()
{
    innermost = outer_;
}

void ChangeHub::access(const PersistentModel* object, int property)
{
    if (innermost)
        innermost->accessed_.push_back({object, property});
}

} // namespace qb::objectstore
