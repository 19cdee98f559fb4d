// The codecs for compressed pixel data, over Debian's codec libraries. After one call (safe to
// repeat, from any thread) every TDICOMDecoder in the process reads the transfer syntaxes below.
#pragma once

void RegisterDICOMCodecs();
