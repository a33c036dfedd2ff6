#pragma once

// Every operation of the LibraryActions namespace, for callers that act on
// receipts and the vocabulary in several ways (the library window model, the
// agent commands). Each header below documents its own operations.

#include "QBCore/Vocabulary/BulkChangeApply.h"
#include "QBCore/Vocabulary/CategoriesTagsBooks.h"
#include "QBCore/Vocabulary/DuplicateCombine.h"
#include "QBCore/Vocabulary/MerchantLinks.h"
#include "QBCore/Vocabulary/ReturnsAndRefunds.h"
