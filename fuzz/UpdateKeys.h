// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fixed signing key of the update information harnesses and their seeds: made from a fixed
// seed, so that make_seeds signs with the key the harnesses trust.
#include "update/UpdateSignature.h"

#include <sodium.h>

inline const UpdateKeyPair& FuzzUpdateKey()
{
    static const UpdateKeyPair key = [] {
        unsigned char seed[crypto_sign_SEEDBYTES];
        for (unsigned i = 0; i < sizeof seed; ++i)
            seed[i] = static_cast<unsigned char>(i * 7 + 1);
        unsigned char pk[crypto_sign_PUBLICKEYBYTES];
        unsigned char sk[crypto_sign_SECRETKEYBYTES];
        if (sodium_init() < 0 || crypto_sign_seed_keypair(pk, sk, seed) != 0)
            std::abort();
        return UpdateKeyPair{QByteArray(reinterpret_cast<const char*>(pk), sizeof pk),
                             QByteArray(reinterpret_cast<const char*>(sk), sizeof sk)};
    }();
    return key;
}
