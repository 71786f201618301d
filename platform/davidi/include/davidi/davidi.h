#ifndef DAVIDI_DAVIDI_H_
#define DAVIDI_DAVIDI_H_

// Everything the IM engine library offers.

#include "davidi/ovx_engine.h"
#include "davidi/ovx_error.h"
#include "davidi/ovx_listeners.h"
#include "davidi/ovx_services.h"
#include "davidi/ovx_types.h"

#endif  // DAVIDI_DAVIDI_H_
