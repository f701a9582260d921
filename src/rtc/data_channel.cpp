#include "rtc/data_channel.hpp"

#include "channel_core.hpp"  // the backend's, from its own folder

namespace rtc {

DataChannel::DataChannel(std::shared_ptr<detail::ChannelCore> core) : core_(std::move(core)) {}

const std::string& DataChannel::label() const { return core_->label; }

bool DataChannel::isOpen() const { return core_->isOpen(); }

void DataChannel::onOpen(OpenHandler handler) { core_->openHandler.set(std::move(handler)); }

void DataChannel::onMessage(MessageHandler handler) {
  core_->messageHandler.set(std::move(handler));
}

void DataChannel::onClose(CloseHandler handler) { core_->closeHandler.set(std::move(handler)); }

bool DataChannel::sendText(std::string_view text) {
  return core_->send(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), false);
}

bool DataChannel::sendBinary(std::span<const std::uint8_t> data) {
  return core_->send(data.data(), data.size(), true);
}

std::uint64_t DataChannel::bufferedAmount() const { return core_->bufferedAmount(); }

void DataChannel::close() { core_->close(); }

}  // namespace rtc
