package main

/*
#include "pion_events.h"

static pion_event_fn pion_event;

static void pion_set_event(pion_event_fn fn) { pion_event = fn; }

static void pion_emit(uintptr_t connection, uintptr_t channel, int kind, const char* data,
                      size_t size, int flag) {
  if (pion_event) pion_event(connection, channel, kind, data, size, flag);
}
*/
import "C"

import "unsafe"

// Event kinds, as pion_events.h numbers them.
const (
	eventState   = C.PION_STATE
	eventChannel = C.PION_CHANNEL
	eventOpen    = C.PION_OPEN
	eventMessage = C.PION_MESSAGE
	eventClose   = C.PION_CLOSE
)

func setEventSink(fn C.pion_event_fn) { C.pion_set_event(fn) }

// emit hands one event to the C++ side, which copies `data` before returning.
func emit(connection, channel C.uintptr_t, kind C.int, data []byte, flag int) {
	var p *C.char
	if len(data) > 0 {
		p = (*C.char)(unsafe.Pointer(&data[0]))
	}
	C.pion_emit(connection, channel, kind, p, C.size_t(len(data)), C.int(flag))
}
