// kcp_engine_go: the baseline of bench_kcp_engine. Two kcp-go engines (its low-level KCP object)
// joined by an in-memory link move `-count` messages of `-size` bytes one way, with the same
// MTU, windows, no-delay settings, loop and checks as the C++ side: per round the sender queues
// up to its window, both ends update and flush, datagrams are delivered, and the receiver checks
// each message's index and length. Prints the elapsed time of the loop and the engine's counts.
package main

import (
	"encoding/binary"
	"flag"
	"fmt"
	"os"
	"time"
	_ "unsafe"

	kcp "github.com/xtaci/kcp-go"
)

// The engine's own flush (sends what is due now), reached by its symbol name: the exported
// Update flushes only once per interval, which would make this a measure of the interval.
//
//go:linkname kcpFlush github.com/xtaci/kcp-go.(*KCP).flush
func kcpFlush(k *kcp.KCP, ackOnly bool) uint32

type link struct {
	datagrams [][]byte
	spare     [][]byte
}

func (l *link) push(buf []byte, size int) {
	var d []byte
	if n := len(l.spare); n > 0 {
		d = l.spare[n-1][:0]
		l.spare = l.spare[:n-1]
	}
	l.datagrams = append(l.datagrams, append(d, buf[:size]...))
}

func (l *link) deliver(to *kcp.KCP) {
	for _, d := range l.datagrams {
		to.Input(d, true, false)
		l.spare = append(l.spare, d)
	}
	l.datagrams = l.datagrams[:0]
}

func main() {
	size := flag.Int("size", 100, "message size")
	count := flag.Int("count", 100000, "messages")
	mtu := flag.Int("mtu", 512, "MTU")
	sndwnd := flag.Int("sndwnd", 32, "send window")
	rcvwnd := flag.Int("rcvwnd", 128, "receive window")
	flag.Parse()

	var ab, ba link
	a := kcp.NewKCP(7, func(buf []byte, n int) { ab.push(buf, n) })
	b := kcp.NewKCP(7, func(buf []byte, n int) { ba.push(buf, n) })
	for _, e := range []*kcp.KCP{a, b} {
		e.SetMtu(*mtu)
		e.WndSize(*sndwnd, *rcvwnd)
		e.NoDelay(1, 10, 2, 1)
	}
	message := make([]byte, *size)
	received := make([]byte, 65536)
	sent, got, bad := 0, 0, 0
	start := time.Now()
	for got < *count {
		for sent < *count && a.WaitSnd() < 2**sndwnd {
			binary.LittleEndian.PutUint32(message, uint32(sent))
			a.Send(message)
			sent++
		}
		a.Update()
		kcpFlush(a, false)
		ab.deliver(b)
		for {
			n := b.Recv(received)
			if n < 0 {
				break
			}
			if n != *size || binary.LittleEndian.Uint32(received) != uint32(got) {
				bad++
			}
			got++
		}
		b.Update()
		kcpFlush(b, false)
		ba.deliver(a)
	}
	elapsed := time.Since(start)
	if bad != 0 {
		fmt.Fprintf(os.Stderr, "kcp_engine_go: %d messages arrived wrong\n", bad)
		os.Exit(1)
	}
	fmt.Printf("elapsed_ns %d messages %d\n", elapsed.Nanoseconds(), got)
}
