// The key store as the window shows it: the KeyStore button's dialogue and the cutting of a
// key file from the store. keys/key_store.h keeps the store.
#pragma once

#include "platform/types.h"

namespace tandrix {

void CheckKeyStore(platform::HWND window);
void FillKeyStore(platform::HWND window);
void TakeFromKeyStore(platform::HWND window);
// The dialogue of the KeyStore button.
void KeyStoreCommand(platform::HWND window);

}  // namespace tandrix
