/*
 * Declares two reg constants, kWordOrder and kOther, holding the same address.
 */
#pragma once
namespace reg {
constexpr WORD kWordOrder = 0x8006;
constexpr WORD kOther = 0x8006;
}
