#pragma once

#include "Platform/Foundation/Signal.h"

#include <memory>

namespace qb::objectstore {

class PersistentModel;

// Observation of one context's objects, field by field. Reads register an
// access while a tracking scope is open (so a view learns which fields it
// depends on); writes are announced before and after the change.
//
// Use on the context's thread.
class ChangeHub {
public:
    struct Change {
        const PersistentModel* object;
        int property; // index in the object's entity
    };

    // Announced around every field write of the context's objects.
    foundation::Signal<Change> willChange;
    foundation::Signal<Change> didChange;

    // Collects the fields read on this thread while it lives.
    class Tracking {
    public:
        Tracking();
        ~Tracking();
        Tracking(const Tracking&) = delete;
        Tracking& operator=(const Tracking&) = delete;
        const std::vector<Change>& accessed() const { return accessed_; }

    private:
        friend class ChangeHub;
        std::vector<Change> accessed_;
        Tracking* outer_;
    };

    // Registers a read with the innermost open Tracking, if any.
    static void access(const PersistentModel* object, int property);
};

} // namespace qb::objectstore
