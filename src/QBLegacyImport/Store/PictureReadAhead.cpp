#include "PictureReadAhead.h"

#include <algorithm>
#include <utility>

namespace qb::legacyimport {

ReadPicture described(std::optional<QByteArray> bytes, const DescribePicture& describe)
{
    ReadPicture picture;
    picture.bytes = std::move(bytes);
    if (!picture.bytes)
        return picture;
    if (describe)
        picture.facts = describe(*picture.bytes);
    else
        picture.facts.contentType = QStringLiteral("public.data");
    return picture;
}

PictureReadAhead::PictureReadAhead(QList<std::optional<QString>> names, Read read, int atOnce)
    : names_(std::move(names))
    , read_(std::move(read))
    , atOnce_(atOnce)
{}

// The futures of std::async wait for their work as they go.
PictureReadAhead::~PictureReadAhead() = default;

void PictureReadAhead::startBefore(qsizetype end)
{
    end = std::min(end, names_.size());
    for (; started_ < end && qsizetype(reading_.size()) < atOnce_; ++started_) {
        const std::optional<QString>& name = names_[started_];
        if (!name)
            continue;
        reading_.emplace(started_, std::async(std::launch::async, read_, *name));
    }
}

std::optional<ReadPicture> PictureReadAhead::take(qsizetype index)
{
    // Pictures passed over are not wanted any more; their reading ends here.
    while (!reading_.empty() && reading_.begin()->first < index)
        reading_.erase(reading_.begin());
    started_ = std::max(started_, index);
    // This picture first, then the next ones while it is being waited for.
    startBefore(index + 1 + qsizetype(atOnce_) * 2);
    std::optional<ReadPicture> picture;
    if (const auto found = reading_.find(index); found != reading_.end()) {
        picture = found->second.get();
        reading_.erase(found);
    }
    return picture;
}

} // namespace qb::legacyimport
