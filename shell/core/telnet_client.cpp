/*
 * Joins the telnet codec to a stream connection: each received block is decoded by the codec on
 * the reader thread, with data and prompt ends going into the block and the codec's answers into
 * replies. The connection's delivery and loss callbacks reach the handlers only when one is set.
 */
#include "shell/core/telnet_client.h"

TIdTelnet::TIdTelnet(UiDispatcher& dispatcher) : FConnection(dispatcher) {
  FConnection.OnReceive = [this](std::string_view received, ReceivedBlock& block, std::string& replies) {
    FCodec.Receive(received, block.Data, replies, &block.RecordEnds);
  };
  FConnection.OnDataAvailable = [this](const ReceivedBlock& block) {
    if (OnDataAvailable) OnDataAvailable(block);
  };
  FConnection.OnConnectionLost = [this](const std::string& message) {
    if (OnConnectionLost) OnConnectionLost(message);
  };
}

TIdTelnet::~TIdTelnet() { FConnection.Disconnect(); }

void TIdTelnet::Connect(int timeoutMs) {
  if (FConnection.Connected()) throw EAlreadyConnected("Already connected.");
  FConnection.Disconnect();  // joins a reader whose server has closed
  // A command left half-read by the previous stream must not swallow the first bytes of the new
  // one.
  FCodec.ResetNegotiation();
  FConnection.Connect(FHost, FPort, timeoutMs);
}

void TIdTelnet::Disconnect() {
  FConnection.Disconnect();
  FCodec.ClearPeerMark();
}

void TIdTelnet::SendCharacter(char c) { FConnection.Send(FCodec.EncodeCharacter(c)); }

void TIdTelnet::SendLine(std::string_view command) {
  std::string bytes;
  for (char c : command) bytes += FCodec.EncodeCharacter(c);
  // Encoded as CR LF.
  bytes += FCodec.EncodeCharacter('\r');
  FConnection.Send(bytes);
}
