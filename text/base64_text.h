#pragma once

#include <cstddef>
#include <string>

// Appends the base64 text (RFC 4648, standard alphabet, with padding) of `size` bytes.
void AppendBase64(std::string& out, const void* bytes, size_t size);
