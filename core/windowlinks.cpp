/*
 * Allocated once and never deleted, so it outlives static destruction.
 */
#include "core/windowlinks.h"

WindowLinks& Links()
{
    static auto& links = *new WindowLinks;
    return links;
}
