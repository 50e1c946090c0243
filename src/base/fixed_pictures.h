// The pictures every quest keeps at fixed places. Start-up loads them by
// these names, and lint checks that each is there and holds at least the
// part the game draws from.
#pragma once

#include <string>

struct FixedPicture {
    const char* folder;   // inside the quest folder
    const char* name;
    int min_w, min_h;     // the part the game draws from, in pixels
    const char* what;
};

enum FixedPictureId : int {
    PortraitPicture,
    PortraitFramePicture,
    ShadowPicture,
    BigFontPicture,
    SkeletonPicture,
    SmallFontPicture,
    RedSmallFontPicture,
    HandPicture,
    EnergyBarPicture,
    SelectionPicture,
    ObjectsPicture,
    PlayerSetPicture,
    DialogSetPicture,
    MagicSetPicture,
    FIXED_PICTURE_COUNT
};

// In lint's reporting order.
inline constexpr FixedPicture FIXED_PICTURES[FIXED_PICTURE_COUNT] = {
    {"Playersets", "KestorPortrait.bmp", 16, 16, "the hero's portrait in the status bar"},
    {"Graphic", "PortraitRect.bmp", 16, 16, "the frame over the portrait"},
    {"Graphic", "Shadow.bmp", 12, 6, "the shadow under characters"},
    {"Graphic/Fonts", "Brightfen.bmp", 256, 96, "the big font"},
    {"Graphic", "Skeleton.bmp", 1, 10, "the remains of a beaten monster"},
    {"Graphic/Fonts", "SmallFont.bmp", 88, 8, "the small digits"},
    {"Graphic/Fonts", "RedSmallFont.bmp", 88, 24, "the floating damage digits"},
    {"Graphic", "hand.bmp", 1, 1, "the pointer over the chosen target"},
    {"Graphic", "EnergyBar.bmp", 22, 35, "the energy bar"},
    {"Graphic", "SelectionRect.bmp", 24, 24, "the selection frame"},
    {"Graphic", "Objects.bmp", 48, 16, "the item icons"},
    {"Playersets", "KestorSword.bmp", 320, 1020, "the hero's player set"},
    {"Dialogsets", "Default.bmp", 48, 80, "the dialog pieces"},
    {"Magicsets", "GemAttack.bmp", 1, 12, "the magic attack"},
};

// The picture's path inside the quest folder, as "Folder/Name.bmp".
inline std::string fixed_picture_path(FixedPictureId id) {
    return std::string(FIXED_PICTURES[id].folder) + "/" + FIXED_PICTURES[id].name;
}
