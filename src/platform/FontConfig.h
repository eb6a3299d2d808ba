#pragma once
// The desktop's font configuration (fontconfig).

namespace FontConfig {

// Reads the font configuration and the font caches now, from any thread, so the first text the
// program lays out does not wait for them; later calls, and the toolkit's own, find them read.
// A configuration that cannot be read is logged; the toolkit then falls back as it would anyway.
void load();

} // namespace FontConfig
