/*
 * Holds the one process-wide encoder pointer, which SetActiveEncoder replaces and ActiveEncoder
 * returns, null until first set.
 */
#include "document/image_encoder.h"

namespace document {
namespace {

ImageEncoder* g_encoder = nullptr;

}  // namespace

ImageEncoder* ActiveEncoder()
{
    return g_encoder;
}

void SetActiveEncoder(ImageEncoder* encoder)
{
    g_encoder = encoder;
}

}  // namespace document
