// h323stack/asn_defaults.h - Fills the mandatory components of a value that the caller left unset.
#pragma once

#include "h323stack/asn_value.h"

namespace h323 {

/// Gives every mandatory component still absent (root components and, because H.323 peers of version 2
/// and later expect them, mandatory extension additions too) the smallest valid value: FALSE, the lower
/// bound, zero octets or characters up to the lower size bound, the first alternative or enumeration. It
/// recurses into components that are present and into chosen alternatives. OBJECT IDENTIFIERs have no
/// neutral value and are left to the caller (the encoder reports them if still empty).
void fillMandatory(AsnValue& value);

}  // namespace h323
