#pragma once

#include "export/ClipExport.h"

class RegionStore;

// The regions kept for the drive's recordings (the store's, each in its own recording's
// seconds), put on the drive's time line as an export takes them: the lead clips' into
// `request.blur`, every other camera's into `request.cameraBlur` under its camera. Each clip's
// regions are cut to the part of the drive that clip covers, so that one clip's region does
// not reach into the next clip's pictures.
void addStoredRegions(const RegionStore &store, ClipExportRequest &request);
