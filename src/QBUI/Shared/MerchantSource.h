#pragma once

#include "Platform/Foundation/Defaults/Defaults.h"
#include "QBCore/Capture/MerchantSource.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

namespace qb::ui {

// The person's merchant sources (core::MerchantSource, which applying a
// reading asks in order): the person orders the sources and turns each on or
// off; both are application-wide settings ("merchantSourceOrder",
// "merchantSourcesOff"), read afresh on every call.
//
// The operations are free functions beside the enumeration. They hold no
// state; callers use them on the GUI thread.
using core::MerchantSource;

inline constexpr QStringView merchantSourceOrderKey = u"merchantSourceOrder";
inline constexpr QStringView merchantSourcesOffKey = u"merchantSourcesOff";
inline constexpr QStringView merchantSourceDragPrefix = u"tallyworth-merchant-source:";

// The switch label and the caption under it, in the current language.
QString sourceTitle(MerchantSource source);
QString sourceDetail(MerchantSource source);

// The sources that are off while "merchantSourcesOff" has never been written.
QSet<MerchantSource> offByDefault();

// All four sources, each once, in the person's order: the stored raw values
// that name a source (exact match), first places kept, and each missing
// source inserted right after the furthest-back source declared before it
// (at the front when none is there). Nothing is written back.
QList<MerchantSource> storedOrder(const foundation::Defaults& defaults);

// The sources that are off: those named in "merchantSourcesOff" when it holds
// a list of strings (even an empty one), otherwise offByDefault().
QSet<MerchantSource> sourcesOff(const foundation::Defaults& defaults);

// storedOrder() without the sources that are off; empty when all are off.
QList<MerchantSource> activeOrder(const foundation::Defaults& defaults);

// Turns `source` on or off and writes "merchantSourcesOff" in full (sorted
// raw values), even when nothing changes, so offByDefault() no longer applies.
void setOn(MerchantSource source, bool on, foundation::Defaults& defaults);

// Writes `order`'s raw values, as given, under "merchantSourceOrder".
void saveOrder(const QList<MerchantSource>& order, foundation::Defaults& defaults);

// The plain text a dragged row of the Reading pane carries.
QString merchantSourceDragText(MerchantSource source);

enum class MoveDirection { up, down };

// Swaps `source` with its neighbour in `order` and saves the result. Nothing
// changes or is written (and nothing is returned) when `source` is not in
// `order` or would leave it.
std::optional<QList<MerchantSource>> moveOneStep(const QList<MerchantSource>& order, MerchantSource source,
                                                 MoveDirection direction, foundation::Defaults& defaults);

// Moves the source named by a dropped drag text to the place of `target` in
// `order` and saves the result. Refused (nothing written, nothing returned)
// for text that is no exact drag text, for a source dropped on itself, and
// when either source is not in `order`.
std::optional<QList<MerchantSource>> dropOnSource(const QList<MerchantSource>& order, QStringView droppedText,
                                                  MerchantSource target, foundation::Defaults& defaults);

} // namespace qb::ui
