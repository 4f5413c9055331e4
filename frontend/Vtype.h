#pragma once
// The character types of the skin shop.
namespace gh {

enum class Vtype { boy = 0, girl = 1, other = 2 };

// The type as the stored "selectedType" holds it: 0 boy, 1 other, 2 girl.
inline Vtype VtypeFromStored(int stored) {
    return stored == 1 ? Vtype::other : stored == 2 ? Vtype::girl : Vtype::boy;
}

}  // namespace gh
