// foundation/records.h - Every fixed record that threads exchange through their queues.
#pragma once

#include "foundation/button_records.h"
#include "foundation/call_records.h"
#include "foundation/device_records.h"
#include "foundation/record_text.h"
#include "foundation/state_records.h"
