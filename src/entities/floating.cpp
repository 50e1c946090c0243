/*
 * Holds the floating texts in one singly linked list that owns its nodes: new ones join at the
 * tail and removal takes the head, so they leave in the order they came, whatever their frames
 * say.
 */
#include <allegro.h>

#include "entities/floating.h"

#include "base/state.h"

#include <cstring>

namespace {

void release_node(FloatingText* node) {
    // Only a banner belongs to its node; shared sheets live elsewhere.
    if (node->owns_sheet && node->sheet) destroy_bitmap(node->sheet);
    delete node;
}

}  // namespace

FloatingText* add_floating_text(BITMAP* sheet, int32_t x, int32_t y, uint8_t frames,
                                const char* text, uint8_t colour) {
    FloatingText* node = new FloatingText{};
    node->sheet = sheet;
    node->x = x;
    node->y = y;
    node->frames = frames;
    node->tick = 0;
    std::strncpy(node->text, text ? text : "", sizeof node->text - 1);
    node->text[sizeof node->text - 1] = '\0';
    node->next = nullptr;
    node->colour = colour;
    // A caller handing over its bitmap sets this on the returned node, as the level banner does.
    node->owns_sheet = false;
    if (!floating_texts) {
        floating_texts = node;
    } else {
        FloatingText* tail = floating_texts;
        while (tail->next) tail = tail->next;
        tail->next = node;
    }
    return node;
}

void pop_floating_text() {
    FloatingText* head = floating_texts;
    if (!head) return;
    // Unlinks first, because next can't be read once the node is deleted.
    floating_texts = head->next;
    release_node(head);
}

void clear_floating_texts() {
    while (floating_texts) pop_floating_text();
}
