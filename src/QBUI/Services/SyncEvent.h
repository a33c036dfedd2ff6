#pragma once

#include "QBCore/Transfer/SyncError.h"

#include "Platform/Foundation/Date.h"

#include <optional>

namespace qb::ui {

// One event of the store's cloud mirroring: a step started (no end date)
// or ended, with its outcome. A plain value.
struct SyncEvent {
    enum Type : int { setup = 0, import = 1, exportStep = 2 };

    int type = setup;
    foundation::Date startDate;
    std::optional<foundation::Date> endDate;
    bool succeeded = false;
    std::optional<core::SyncError> error;
};

// The network path as the system last described it.
struct NetworkPath {
    enum class Status { satisfied, requiresConnection, unsatisfied };

    Status status = Status::unsatisfied;
    bool usesWiFi = false;
    bool usesEthernet = false;
    bool usesCellular = false;
    // A VPN, a bridge or any other kind of interface (not loopback).
    bool usesOther = false;
    bool isExpensive = false;
    bool isConstrained = false;
};

} // namespace qb::ui
