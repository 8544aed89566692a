// kcp_peer: the other end of the KCP interoperability test, built on kcp-go's low-level KCP
// object (an independent implementation of the protocol). It binds a UDP socket on 127.0.0.1,
// prints "port <n>" on stdout, and serves one conversation with whoever sends to it first.
//
// Messages of the test: 4-byte index, 4-byte length of the whole message, then pattern bytes
// (Pattern below). Each message received is checked; the peer answers it with a message of the
// same index and length whose pattern uses seed 1 (the test sends seed 0). The message with
// index 0xFFFFFFFF ends the run: the peer answers "ok <good> bad <bad>" and exits once that
// answer is acknowledged. The peer gives up after -timeout.
package main

import (
	"encoding/binary"
	"flag"
	"fmt"
	"net"
	"os"
	"time"

	kcp "github.com/xtaci/kcp-go"
)

// Pattern is the byte at position i of message `index` with `seed`.
func Pattern(index uint32, i int, seed uint32) byte {
	return byte(index*31 + uint32(i)*7 + seed*101)
}

func check(msg []byte) bool {
	if len(msg) < 8 {
		return false
	}
	index := binary.LittleEndian.Uint32(msg[0:])
	if int(binary.LittleEndian.Uint32(msg[4:])) != len(msg) {
		return false
	}
	for i := 8; i < len(msg); i++ {
		if msg[i] != Pattern(index, i, 0) {
			return false
		}
	}
	return true
}

func answer(index uint32, length int) []byte {
	msg := make([]byte, length)
	binary.LittleEndian.PutUint32(msg[0:], index)
	binary.LittleEndian.PutUint32(msg[4:], uint32(length))
	for i := 8; i < length; i++ {
		msg[i] = Pattern(index, i, 1)
	}
	return msg
}

func main() {
	conv := flag.Uint("conv", 0x11223344, "conversation id")
	mtu := flag.Int("mtu", 512, "MTU")
	sndwnd := flag.Int("sndwnd", 32, "send window")
	rcvwnd := flag.Int("rcvwnd", 128, "receive window")
	timeout := flag.Duration("timeout", 60*time.Second, "give up after this long")
	flag.Parse()

	conn, err := net.ListenUDP("udp4", &net.UDPAddr{IP: net.IPv4(127, 0, 0, 1), Port: 0})
	if err != nil {
		fmt.Fprintln(os.Stderr, "kcp_peer:", err)
		os.Exit(2)
	}
	fmt.Printf("port %d\n", conn.LocalAddr().(*net.UDPAddr).Port)

	var remote *net.UDPAddr
	engine := kcp.NewKCP(uint32(*conv), func(buf []byte, size int) {
		if remote != nil {
			conn.WriteToUDP(buf[:size], remote)
		}
	})
	engine.SetMtu(*mtu)
	engine.WndSize(*sndwnd, *rcvwnd)
	engine.NoDelay(1, 10, 2, 1)

	good, bad := 0, 0
	finished := false
	deadline := time.Now().Add(*timeout)
	datagram := make([]byte, 65536)
	message := make([]byte, 65536)
	for time.Now().Before(deadline) {
		conn.SetReadDeadline(time.Now().Add(2 * time.Millisecond))
		n, from, err := conn.ReadFromUDP(datagram)
		if err == nil {
			if remote == nil {
				remote = from
			}
			engine.Input(datagram[:n], true, false)
		}
		engine.Update()
		for {
			size := engine.Recv(message)
			if size < 0 {
				break
			}
			msg := message[:size]
			if size >= 4 && binary.LittleEndian.Uint32(msg) == 0xFFFFFFFF {
				engine.Send([]byte(fmt.Sprintf("ok %d bad %d", good, bad)))
				finished = true
				continue
			}
			if !check(msg) {
				bad++
				continue
			}
			good++
			engine.Send(answer(binary.LittleEndian.Uint32(msg), size))
		}
		engine.Update()
		if finished && engine.WaitSnd() == 0 {
			fmt.Printf("done good %d bad %d\n", good, bad)
			return
		}
	}
	fmt.Fprintln(os.Stderr, "kcp_peer: timed out")
	os.Exit(1)
}
