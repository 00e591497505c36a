/*
 * Finds FTDI devices through libftdi1 and turns a chosen one into a port. Listing and opening
 * share one walk, forEachDevice, which hands each device to a callback, so an index counted while
 * opening matches a position in the list as long as the attached devices stay the same. Each call
 * makes its own library context. Listing frees it on return, while a successful open moves it into
 * a LibFtdiChannel, which the port then takes over.
 */
#include "usb/ftdi/ftdi_usb_driver.h"

#include "platform/trace.h"
#include "usb/ftdi/ftdi_port.h"
#include "usb/usb_device.h"

#include <ftdi.h>
#include <libusb.h>

#include <cerrno>
#include <functional>

namespace usb {

namespace {

// Bounds how long an idle read keeps the port's reader thread inside the library. Above the port's
// 200 ms pause wait, a purge or pause could end with EBUSY just because no data arrives.
constexpr int kReaderUsbTimeoutMs = 100;

struct FtdiContextDeleter {
  void operator()(ftdi_context* ctx) const { ftdi_free(ctx); }
};
using FtdiContext = std::unique_ptr<ftdi_context, FtdiContextDeleter>;

struct Candidate {
  // Borrowed from the search list and released with it after the visits, so a visitor must open
  // the device before it returns and must not keep the pointer.
  libusb_device* device;
  UsbDeviceInfo info;
};

// Calls `visit` for every attached device of the standard FTDI ids and of the operators' vendor id, in a
// fixed order; stops when it returns false.
UsbStatus forEachDevice(ftdi_context* ctx, const std::function<bool(const Candidate&)>& visit) {
  struct Ids {
    int vendor, product;
  };
  std::vector<Ids> ids = {{0, 0}};  // 0, 0: the chip maker's standard ids
  for (int product = 0x8000; product <= 0x800F; ++product)
    ids.push_back({static_cast<int>(kOperatorVendorId), product});
  for (const auto& id : ids) {
    ftdi_device_list* list = nullptr;
    const int found = ftdi_usb_find_all(ctx, &list, id.vendor, id.product);
    if (found < 0) {
      CTRACE(2, "FTDI device search failed: {}", ftdi_get_error_string(ctx));
      return EIO;
    }
    bool more = true;
    for (ftdi_device_list* item = list; item && more; item = item->next) {
      Candidate c{item->dev, {}};
      libusb_device_descriptor descriptor{};
      // Vendor id in the high half, product id in the low half: 0x0403 and 0x6001 give 0x04036001.
      if (libusb_get_device_descriptor(item->dev, &descriptor) == 0)
        c.info.deviceId = (static_cast<std::uint32_t>(descriptor.idVendor) << 16) | descriptor.idProduct;
      char description[65] = {};
      char serial[17] = {};
      // A device whose strings cannot be read is still visited, so it keeps its place in the index
      // order.
      if (ftdi_usb_get_strings2(ctx, item->dev, nullptr, 0, description, sizeof description, serial, sizeof serial) < 0)
        CTRACE(3, "FTDI device strings unreadable: {}", ftdi_get_error_string(ctx));
      c.info.description = description;
      c.info.serialNumber = serial;
      more = visit(c);
    }
    ftdi_list_free(&list);
    if (!more) break;
  }
  return kUsbOk;
}

/// The device calls of a device opened through libftdi1; closes it when destroyed.
class LibFtdiChannel final : public FtdiChannel {
public:
  explicit LibFtdiChannel(FtdiContext ctx) : m_ctx(std::move(ctx)) { m_ctx->usb_read_timeout = kReaderUsbTimeoutMs; }
  // This body runs before m_ctx is destroyed, so the device is closed while its context still
  // exists.
  ~LibFtdiChannel() override { ftdi_usb_close(m_ctx.get()); }

  int Read(unsigned char* buffer, int size) override { return ftdi_read_data(m_ctx.get(), buffer, size); }
  int Write(const unsigned char* data, int size) override { return ftdi_write_data(m_ctx.get(), data, size); }
  bool PurgeRx() override { return ftdi_tciflush(m_ctx.get()) >= 0; }
  bool PurgeTx() override { return ftdi_tcoflush(m_ctx.get()) >= 0; }
  void SetReadChunk(unsigned bytes) override { ftdi_read_data_set_chunksize(m_ctx.get(), bytes); }
  void SetWriteTimeout(int milliseconds) override { m_ctx->usb_write_timeout = milliseconds; }
  std::string ErrorText() override { return ftdi_get_error_string(m_ctx.get()); }

private:
  FtdiContext m_ctx;
};

}  // namespace

UsbStatus FtdiUsbDriver::ListDevices(std::vector<UsbDeviceInfo>& devices) {
  devices.clear();
  FtdiContext ctx(ftdi_new());
  if (!ctx) return ENOMEM;
  return forEachDevice(ctx.get(), [&](const Candidate& c) {
    devices.push_back(c.info);
    return true;
  });
}

UsbStatus FtdiUsbDriver::OpenByIndex(int index, std::unique_ptr<UsbPort>& port) { return Open(index, nullptr, port); }

UsbStatus FtdiUsbDriver::OpenByDescription(std::string_view description, std::unique_ptr<UsbPort>& port) {
  const std::string wanted(description);
  return Open(-1, &wanted, port);
}

UsbStatus FtdiUsbDriver::Open(int index, const std::string* description, std::unique_ptr<UsbPort>& port) {
  port.reset();
  FtdiContext ctx(ftdi_new());
  if (!ctx) return ENOMEM;
  int position = 0;
  // Stays ENODEV when no device matches, such as an index past the last one.
  UsbStatus opened = ENODEV;
  UsbDeviceInfo info;
  const UsbStatus listed = forEachDevice(ctx.get(), [&](const Candidate& c) {
    const bool wanted = description ? c.info.description == *description : position == index;
    ++position;
    if (!wanted) return true;
    if (ftdi_usb_open_dev(ctx.get(), c.device) < 0) {
      CTRACE(3, "FTDI device open failed: {}", ftdi_get_error_string(ctx.get()));
      opened = EIO;
    } else {
      opened = kUsbOk;
      info = c.info;
    }
    // The first match ends the walk even if it failed to open; a later device with the same
    // description is not tried.
    return false;
  });
  if (listed != kUsbOk) return listed;
  if (opened == kUsbOk) port = MakeFtdiPort(std::make_unique<LibFtdiChannel>(std::move(ctx)), std::move(info));
  return opened;
}

}  // namespace usb
