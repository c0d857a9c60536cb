#pragma once

namespace zep {

// Applies the SIP timer keys. They come from the store, whatever the command line says.
void set_osip_default_value();

} // namespace zep
