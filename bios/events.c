/* Events: the EvCB records the kernel and programs open, and their delivery. An event is
   opened disabled; once enabled, a matching delivery either marks it ready (mode 0x2000,
   picked up by TestEvent or WaitEvent) or calls its function and leaves it enabled (mode
   0x1000). Handles are 0xF1000000 | index. */
#include "kernel.h"

static EvCB* event_table(void) {
    return (EvCB*)TABLES->evcb.base;
}

static uint32_t event_count(void) {
    return TABLES->evcb.size / sizeof(EvCB);
}

/* The record behind a handle, or 0 for a handle that names no record. */
static volatile EvCB* event(uint32_t handle) {
    const uint32_t index = handle & 0xFFFF;
    return index < event_count() ? &event_table()[index] : 0;
}

int get_free_EvCB_slot(void) {
    for (uint32_t i = 0; i < event_count(); ++i)
        if (event_table()[i].status == EV_STATUS_FREE) return i;
    return -1;
}

uint32_t OpenEvent(uint32_t class_id, uint32_t spec, uint32_t mode, void (*func)(void)) {
    const int index = get_free_EvCB_slot();
    if (index < 0) return 0xFFFFFFFFu;
    EvCB* e = &event_table()[index];
    e->class_id = class_id;
    e->spec = spec;
    e->mode = mode;
    e->func = func;
    e->status = EV_STATUS_DISABLED;
    return EVENT_HANDLE | index;
}

static int set_status(uint32_t handle, uint32_t status) {
    volatile EvCB* e = event(handle);
    if (!e) return 0;
    e->status = status;
    return 1;
}

int CloseEvent(uint32_t handle) {
    return set_status(handle, EV_STATUS_FREE);
}

int EnableEvent(uint32_t handle) {
    return set_status(handle, EV_STATUS_ENABLED);
}

int DisableEvent(uint32_t handle) {
    return set_status(handle, EV_STATUS_DISABLED);
}

int TestEvent(uint32_t handle) {
    volatile EvCB* e = event(handle);
    if (!e || e->status != EV_STATUS_READY) return 0;
    e->status = EV_STATUS_ENABLED;
    return 1;
}

/* Spins until an interrupt handler delivers the event. A callback event never becomes
   ready, so waiting on one never returns, as on the original. */
int WaitEvent(uint32_t handle) {
    volatile EvCB* e = event(handle);
    if (!e || (e->status != EV_STATUS_ENABLED && e->status != EV_STATUS_READY)) return 0;
    while (e->status != EV_STATUS_READY) {}
    e->status = EV_STATUS_ENABLED;
    return 1;
}

void DeliverEvent(uint32_t class_id, uint32_t spec) {
    for (uint32_t i = 0; i < event_count(); ++i) {
        volatile EvCB* e = &event_table()[i];
        if (e->status != EV_STATUS_ENABLED || e->class_id != class_id || e->spec != spec) continue;
        if (e->mode == EV_MODE_READY)
            e->status = EV_STATUS_READY;
        else if (e->mode == EV_MODE_CALLBACK && e->func)
            e->func();
    }
}

void UnDeliverEvent(uint32_t class_id, uint32_t spec) {
    for (uint32_t i = 0; i < event_count(); ++i) {
        volatile EvCB* e = &event_table()[i];
        if (e->status == EV_STATUS_READY && e->mode == EV_MODE_READY && e->class_id == class_id &&
            e->spec == spec)
            e->status = EV_STATUS_ENABLED;
    }
}
