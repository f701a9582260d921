package main

// #include <stdint.h>
import "C"

import (
	"errors"
	"io"
	"reflect"
	"runtime/cgo"
	"sync/atomic"
	"unsafe"

	"github.com/pion/datachannel"
	"github.com/pion/sctp"
	"github.com/pion/webrtc/v3"
)

// rtc::kMaxMessageSize: the largest message sent or received.
const maxMessageSize = 262144

type channel struct {
	dc    *webrtc.DataChannel
	owner *connection
	id    C.uintptr_t   // this channel's handle, which tags its events
	open  atomic.Bool   // open and not yet closed
	done  chan struct{} // closed when the channel has closed
}

func newChannel(owner *connection, dc *webrtc.DataChannel) *channel {
	ch := &channel{dc: dc, owner: owner, done: make(chan struct{})}
	ch.id = C.uintptr_t(cgo.NewHandle(ch))
	return ch
}

// run reads the channel from its opening to its close, so open, every message and close are
// reported in order from this one goroutine.
func (ch *channel) run() {
	defer close(ch.done)
	raw, err := ch.dc.Detach()
	if err != nil {
		emit(ch.owner.id, ch.id, eventClose, nil, 0)
		return
	}
	allowLargeMessages(raw)
	ch.open.Store(true)
	emit(ch.owner.id, ch.id, eventOpen, nil, 0)
	ch.owner.mu.Lock()
	closing := ch.owner.closing
	ch.owner.mu.Unlock()
	if closing {
		ch.dc.Close()
	}

	buffer := make([]byte, maxMessageSize)
	for {
		n, text, err := raw.ReadDataChannel(buffer)
		if errors.Is(err, io.ErrShortBuffer) {
			continue // above the limit both sides announce: dropped, the channel stays
		}
		if err != nil {
			break
		}
		binary := 1
		if text {
			binary = 0
		}
		emit(ch.owner.id, ch.id, eventMessage, buffer[:n], binary)
	}
	ch.open.Store(false)
	emit(ch.owner.id, ch.id, eventClose, nil, 0)
}

func (ch *channel) send(data []byte, binary bool) bool {
	if len(data) > maxMessageSize || !ch.open.Load() {
		return false
	}
	var err error
	if binary {
		err = ch.dc.Send(data)
	} else {
		err = ch.dc.SendText(string(data))
	}
	return err == nil
}

// allowLargeMessages lifts the SCTP association's send limit from Pion's fixed 64 KiB to the
// limit both sides announce. This Pion version has no setting for it, so the association is
// reached through the detached channel's private fields; the field types are checked, and on a
// Pion whose layout differs the limit stays at 64 KiB (larger sends are then refused).
func allowLargeMessages(raw datachannel.ReadWriteCloser) {
	stream := privateField(reflect.ValueOf(raw), "stream", reflect.TypeOf((*sctp.Stream)(nil)))
	if stream == nil {
		return
	}
	association := privateField(reflect.ValueOf((*sctp.Stream)(stream)), "association",
		reflect.TypeOf((*sctp.Association)(nil)))
	if association == nil {
		return
	}
	(*sctp.Association)(association).SetMaxMessageSize(maxMessageSize)
}

// privateField is the pointer held in field `name` of the struct `v` points to, when it has type `t`.
func privateField(v reflect.Value, name string, t reflect.Type) unsafe.Pointer {
	if v.Kind() != reflect.Ptr || v.IsNil() || v.Elem().Kind() != reflect.Struct {
		return nil
	}
	f := v.Elem().FieldByName(name)
	if !f.IsValid() || f.Type() != t || f.IsNil() {
		return nil
	}
	return unsafe.Pointer(f.Pointer())
}
