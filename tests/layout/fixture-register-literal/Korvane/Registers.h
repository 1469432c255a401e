/*
 * Names two register addresses as WORD constants in namespace reg.
 */
#pragma once
namespace reg {
/* The word order is named here as a constant, not written inline. */
constexpr WORD kWordOrder = 0x8006;
constexpr WORD kLinkWord = 0x9104;
}
