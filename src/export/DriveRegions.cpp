#include "export/DriveRegions.h"

#include "blur/RegionStore.h"
#include "media/ClipName.h"

namespace {

// `regions` of a recording whose second s is the drive's second s + `offset`, within
// [from, to] of the drive.
void addShifted(std::vector<BlurRegion> regions, double offset, double from, double to,
                std::vector<BlurRegion> &into)
{
    for (BlurRegion &region : regions) {
        for (RegionKey &key : region.keys)
            key.t += offset;
        region.cut(from, to);
        if (!region.keys.empty())
            into.push_back(std::move(region));
    }
}

} // namespace

void addStoredRegions(const RegionStore &store, ClipExportRequest &request)
{
    for (int i = 0; i < request.drive.clips.size(); ++i) {
        const DriveClip &clip = request.drive.clips.at(i);
        const double from = clip.offset, to = clip.offset + request.drive.coveredLength(i);
        addShifted(store.load(clip.path), clip.offset, from, to, request.blur);
        // What the lead shows at its second t, the other camera shows at t + shift.
        for (const OtherClip &other : clip.others)
            addShifted(store.load(other.path), clip.offset - other.shift, from, to,
                       request.cameraBlur[cameraLabel(parseClipPath(other.path))]);
    }
}
