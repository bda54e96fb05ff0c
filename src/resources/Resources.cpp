/*
 * Registers the images through a global-scope helper, as Q_INIT_RESOURCE needs.
 */
#include "resources/Resources.h"

#include <QtGlobal>

static void initResourcesOutsideNamespace()
{
    Q_INIT_RESOURCE(resources);
}

void initDashcamResources()
{
    initResourcesOutsideNamespace();
}
