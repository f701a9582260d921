// The C functions of the adapter's Go side: handles in, plain bytes and C strings out. An error is
// returned as a C string the caller frees (NULL when there is none).
package main

/*
#include <stdlib.h>
#include "pion_events.h"
*/
import "C"

import (
	"crypto/ecdsa"
	"crypto/elliptic"
	"crypto/rand"
	"errors"
	"runtime/cgo"
	"strings"
	"time"
	"unsafe"

	"github.com/pion/webrtc/v3"
)

func main() {}

func connectionOf(h C.uintptr_t) *connection { return cgo.Handle(h).Value().(*connection) }
func channelOf(h C.uintptr_t) *channel       { return cgo.Handle(h).Value().(*channel) }

func failure(err error) *C.char {
	if err == nil {
		return nil
	}
	return C.CString(err.Error())
}

//export pionSetEventSink
func pionSetEventSink(fn C.pion_event_fn) { setEventSink(fn) }

// pionCertificate makes an ECDSA P-256 certificate: its handle, and its SHA-256 fingerprint's
// algorithm and value (C strings the caller frees).
//
//export pionCertificate
func pionCertificate(out *C.uintptr_t, algorithm, value **C.char) *C.char {
	key, err := ecdsa.GenerateKey(elliptic.P256(), rand.Reader)
	if err != nil {
		return failure(err)
	}
	cert, err := webrtc.GenerateCertificate(key)
	if err != nil {
		return failure(err)
	}
	prints, err := cert.GetFingerprints()
	if err != nil {
		return failure(err)
	}
	if len(prints) == 0 {
		return failure(errors.New("the certificate has no fingerprint"))
	}
	*out = C.uintptr_t(cgo.NewHandle(cert))
	*algorithm = C.CString(prints[0].Algorithm)
	*value = C.CString(prints[0].Value)
	return nil
}

// pionCreate: `urls` holds the ICE server URLs, one a line; a relay's line is
// "url<TAB>username<TAB>credential". `cert` is a certificate's handle, or 0 for one of Pion's own.
//
//export pionCreate
func pionCreate(urls *C.char, size C.size_t, cert C.uintptr_t, out *C.uintptr_t) *C.char {
	var list []string
	if size > 0 {
		list = strings.Split(C.GoStringN(urls, C.int(size)), "\n")
	}
	var certificate *webrtc.Certificate
	if cert != 0 {
		certificate = cgo.Handle(cert).Value().(*webrtc.Certificate)
	}
	c, err := newConnection(list, certificate)
	if err != nil {
		return failure(err)
	}
	id := C.uintptr_t(cgo.NewHandle(c))
	c.start(id)
	*out = id
	return nil
}

//export pionSetRemoteOffer
func pionSetRemoteOffer(h C.uintptr_t, sdp *C.char, size C.size_t) *C.char {
	return failure(connectionOf(h).setRemoteOffer(C.GoStringN(sdp, C.int(size))))
}

//export pionCreateAnswer
func pionCreateAnswer(h C.uintptr_t) *C.char { return failure(connectionOf(h).createAnswer()) }

//export pionWaitGathering
func pionWaitGathering(h C.uintptr_t, ms C.int64_t) C.int {
	if connectionOf(h).waitGathering(time.Duration(ms) * time.Millisecond) {
		return 1
	}
	return 0
}

// pionLocalDescription: a C string the caller frees.
//
//export pionLocalDescription
func pionLocalDescription(h C.uintptr_t) *C.char {
	return C.CString(connectionOf(h).localDescription())
}

// pionClose: with `wait` 0 the close runs on a goroutine and this returns at once.
//
//export pionClose
func pionClose(h C.uintptr_t, wait C.int) {
	c := connectionOf(h)
	if wait == 0 {
		go c.close()
		return
	}
	c.close()
}

// pionRelease forgets the handle; a close still running goes on.
//
//export pionRelease
func pionRelease(h C.uintptr_t) { cgo.Handle(h).Delete() }

//export pionReleaseCertificate
func pionReleaseCertificate(h C.uintptr_t) { cgo.Handle(h).Delete() }

//export pionSend
func pionSend(h C.uintptr_t, data unsafe.Pointer, size C.size_t, binary C.int) C.int {
	if size > maxMessageSize {
		return 0
	}
	if channelOf(h).send(C.GoBytes(data, C.int(size)), binary != 0) {
		return 1
	}
	return 0
}

//export pionBufferedAmount
func pionBufferedAmount(h C.uintptr_t) C.uint64_t {
	return C.uint64_t(channelOf(h).dc.BufferedAmount())
}

//export pionCloseChannel
func pionCloseChannel(h C.uintptr_t) { channelOf(h).dc.Close() }

//export pionReleaseChannel
func pionReleaseChannel(h C.uintptr_t) { cgo.Handle(h).Delete() }
