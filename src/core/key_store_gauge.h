// The key store's level as last measured: what the window's KeyStore control shows. The store's
// operations bring it up to date, on the start-up thread too, while the window reads it.
#pragma once

#include <atomic>
#include <cstdint>

namespace tandrix {

struct KeyStoreGauge {
    std::atomic<std::uint32_t> keyStoreLevel{0};
};

}  // namespace tandrix
