package main

// #include <stdint.h>
import "C"

import (
	"strconv"
	"strings"
	"sync"
	"time"

	"github.com/pion/ice/v2"
	"github.com/pion/webrtc/v3"
)

// Channels report closed within milliseconds while the peer is there; a busy browser can take well
// over 500 ms. This bound only ends the wait for a peer that stops answering yet still counts as
// connected (ICE calls it disconnected after about 5 s without answers).
const channelCloseLimit = 10 * time.Second

// Pion fails a connection whose checks have found nothing for disconnected + failed timeouts (30 s
// by default), where libwebrtc keeps waiting for the peer's checks: a viewer that applies the answer
// late could never connect, so the program's own limit for connecting (40 s) must end the wait, not
// Pion. A connected peer that stops answering is still called disconnected after 5 s.
const (
	iceDisconnectedTimeout = 5 * time.Second
	iceFailedTimeout       = 40 * time.Second
	iceKeepaliveInterval   = 2 * time.Second
)

// Both sides announce this limit, as the libwebrtc adapter does; Pion would announce none, which
// the browser reads as 64 KiB.
var maxMessageSizeLine = "a=max-message-size:" + strconv.Itoa(maxMessageSize)

// The order of rtc::ConnectionState, which the C++ side receives as a number.
var stateNumbers = map[webrtc.PeerConnectionState]int{
	webrtc.PeerConnectionStateNew:          0,
	webrtc.PeerConnectionStateConnecting:   1,
	webrtc.PeerConnectionStateConnected:    2,
	webrtc.PeerConnectionStateDisconnected: 3,
	webrtc.PeerConnectionStateFailed:       4,
	webrtc.PeerConnectionStateClosed:       5,
}

type connection struct {
	pc *webrtc.PeerConnection
	id C.uintptr_t // this connection's handle, which tags its events

	mu        sync.Mutex
	channels  []*channel
	closing   bool
	reported  webrtc.PeerConnectionState // the last state passed on
	peerLeft  chan struct{}              // closed once the peer is not connected during closing
	leftOnce  sync.Once
	gathered  <-chan struct{}
	stopped   chan struct{} // closed when closing starts: ends a wait for gathering
	closeOnce sync.Once
}

func newConnection(iceURLs []string, certificate *webrtc.Certificate) (*connection, error) {
	var settings webrtc.SettingEngine
	// The tests, and a machine without a network, have only loopback; the answer is IPv4 only.
	settings.SetIncludeLoopbackCandidate(true)
	settings.SetNetworkTypes([]webrtc.NetworkType{webrtc.NetworkTypeUDP4})
	// ".local" candidates are removed from offers, so nothing needs multicast DNS.
	settings.SetICEMulticastDNSMode(ice.MulticastDNSModeDisabled)
	settings.SetICETimeouts(iceDisconnectedTimeout, iceFailedTimeout, iceKeepaliveInterval)
	// Detached channels are read by our own loop, with a buffer for the largest message.
	settings.DetachDataChannels()
	api := webrtc.NewAPI(webrtc.WithSettingEngine(settings))

	var config webrtc.Configuration
	var plain []string
	var relays []webrtc.ICEServer
	for _, line := range iceURLs {
		if f := strings.Split(line, "\t"); len(f) == 3 {
			relays = append(relays, webrtc.ICEServer{URLs: []string{f[0]}, Username: f[1], Credential: f[2]})
		} else {
			plain = append(plain, line)
		}
	}
	if len(plain) > 0 {
		config.ICEServers = []webrtc.ICEServer{{URLs: plain}}
	}
	config.ICEServers = append(config.ICEServers, relays...)
	if certificate != nil {
		config.Certificates = []webrtc.Certificate{*certificate}
	}
	pc, err := api.NewPeerConnection(config)
	if err != nil {
		return nil, err
	}
	c := &connection{
		pc:       pc,
		reported: webrtc.PeerConnectionStateNew,
		peerLeft: make(chan struct{}),
		stopped:  make(chan struct{}),
	}
	return c, nil
}

// start installs the handlers; `id` is the connection's handle.
func (c *connection) start(id C.uintptr_t) {
	c.id = id
	c.pc.OnConnectionStateChange(c.stateChanged)
	c.pc.OnDataChannel(c.announced)
}

// Pion calls this on a new goroutine per change, so two changes close together could arrive in
// either order: a state that goes back in the lifecycle (new, connecting, connected, disconnected,
// failed, closed) is a late one and dropped, except connected again after disconnected. This also
// drops the "new" Pion reports when the peer ends DTLS while ICE still answers.
func (c *connection) stateChanged(state webrtc.PeerConnectionState) {
	c.mu.Lock()
	defer c.mu.Unlock()
	if c.closing && state != webrtc.PeerConnectionStateConnected {
		c.leftOnce.Do(func() { close(c.peerLeft) })
	}
	from, to := stateNumbers[c.reported], stateNumbers[state]
	reconnected := c.reported == webrtc.PeerConnectionStateDisconnected &&
		state == webrtc.PeerConnectionStateConnected
	if to <= from && !reconnected {
		return
	}
	// Pion 3.1 reports "new" while DTLS connects after ICE, so the standard's "connecting" (checks
	// or handshake under way) never shows: "connected" reached from "new" went through it.
	if c.reported == webrtc.PeerConnectionStateNew && state == webrtc.PeerConnectionStateConnected {
		emit(c.id, 0, eventState, nil, stateNumbers[webrtc.PeerConnectionStateConnecting])
	}
	c.reported = state
	emit(c.id, 0, eventState, nil, to)
}

// Pion waits for this before it accepts the next channel, so channels are announced in order.
func (c *connection) announced(dc *webrtc.DataChannel) {
	c.mu.Lock()
	if c.closing {
		c.mu.Unlock()
		dc.Close()
		return
	}
	ch := newChannel(c, dc)
	c.channels = append(c.channels, ch)
	c.mu.Unlock()
	emit(c.id, ch.id, eventChannel, []byte(dc.Label()), 0)
	dc.OnOpen(ch.run)
}

func (c *connection) setRemoteOffer(sdp string) error {
	return c.pc.SetRemoteDescription(webrtc.SessionDescription{Type: webrtc.SDPTypeOffer, SDP: sdp})
}

func (c *connection) createAnswer() error {
	answer, err := c.pc.CreateAnswer(nil)
	if err != nil {
		return err
	}
	gathered := webrtc.GatheringCompletePromise(c.pc)
	if err := c.pc.SetLocalDescription(answer); err != nil {
		return err
	}
	c.mu.Lock()
	c.gathered = gathered
	c.mu.Unlock()
	return nil
}

func (c *connection) waitGathering(timeout time.Duration) bool {
	c.mu.Lock()
	gathered := c.gathered
	c.mu.Unlock()
	if gathered == nil {
		return false
	}
	timer := time.NewTimer(timeout)
	defer timer.Stop()
	select {
	case <-gathered:
		return true
	case <-c.stopped:
	case <-timer.C:
	}
	select {
	case <-gathered:
		return true
	default:
		return false
	}
}

func (c *connection) localDescription() string {
	c.mu.Lock()
	closing := c.closing
	c.mu.Unlock()
	d := c.pc.LocalDescription()
	if closing || d == nil {
		return ""
	}
	return withMaxMessageSize(d.SDP)
}

// withMaxMessageSize adds the message size limit after the line "a=sctp-port:…".
func withMaxMessageSize(sdp string) string {
	lines := strings.SplitAfter(sdp, "\n")
	var b strings.Builder
	for _, line := range lines {
		b.WriteString(line)
		if strings.HasPrefix(line, "a=sctp-port:") && strings.HasSuffix(line, "\n") {
			b.WriteString(maxMessageSizeLine)
			b.WriteString(line[len(strings.TrimRight(line, "\r\n")):])
		}
	}
	return b.String()
}

// close closes the channels first, so the peer sees clean closes rather than channel errors, waits
// until they have closed (or the peer has gone), then closes the connection. Any number of callers;
// each returns once it is done.
func (c *connection) close() {
	c.closeOnce.Do(func() {
		c.mu.Lock()
		c.closing = true
		channels := append([]*channel(nil), c.channels...)
		c.mu.Unlock()
		close(c.stopped)
		// Without a connected peer nobody is there to see clean closes, or to confirm them.
		if c.pc.ConnectionState() == webrtc.PeerConnectionStateConnected {
			for _, ch := range channels {
				ch.dc.Close()
			}
			limit := time.NewTimer(channelCloseLimit)
			defer limit.Stop()
		wait:
			for _, ch := range channels {
				select {
				case <-ch.done:
				case <-c.peerLeft:
					break wait
				case <-limit.C:
					break wait
				}
			}
		}
		c.pc.Close()
	})
}
