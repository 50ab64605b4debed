// The functions of libusb-1.0 and libserialport that the ports use, as
// forwarders that load the library on first use (lazy_libs.cpp).
#pragma once

#include <libserialport.h>
#include <libusb.h>

namespace vexa::device::lazy {

// Declares, inside vexa::device::lazy, a forwarder for each libusb-1.0 and libserialport function
// the ports call, typed with decltype of the library's own declaration so its signature follows
// the installed header. Callers use these names instead of the global ones. The definitions load
// the shared library on first use and look each symbol up once. When the library or a symbol is
// missing, a forwarder returns a failure value such as LIBUSB_ERROR_NOT_SUPPORTED or SP_ERR_SUPP,
// and the void ones do nothing.
decltype(::libusb_attach_kernel_driver) libusb_attach_kernel_driver;
decltype(::libusb_bulk_transfer) libusb_bulk_transfer;
decltype(::libusb_claim_interface) libusb_claim_interface;
decltype(::libusb_close) libusb_close;
decltype(::libusb_detach_kernel_driver) libusb_detach_kernel_driver;
decltype(::libusb_exit) libusb_exit;
decltype(::libusb_free_config_descriptor) libusb_free_config_descriptor;
decltype(::libusb_free_device_list) libusb_free_device_list;
decltype(::libusb_get_active_config_descriptor) libusb_get_active_config_descriptor;
decltype(::libusb_get_bus_number) libusb_get_bus_number;
decltype(::libusb_get_device_address) libusb_get_device_address;
decltype(::libusb_get_device_descriptor) libusb_get_device_descriptor;
decltype(::libusb_get_device_list) libusb_get_device_list;
decltype(::libusb_get_port_numbers) libusb_get_port_numbers;
decltype(::libusb_get_string_descriptor_ascii) libusb_get_string_descriptor_ascii;
decltype(::libusb_init) libusb_init;
decltype(::libusb_kernel_driver_active) libusb_kernel_driver_active;
decltype(::libusb_open) libusb_open;
decltype(::libusb_release_interface) libusb_release_interface;
decltype(::libusb_set_interface_alt_setting) libusb_set_interface_alt_setting;
// Without the library this returns the loader's error text, so a message names the missing file.
decltype(::libusb_strerror) libusb_strerror;
decltype(::sp_close) sp_close;
// Releases what sp_last_error_message returned, including the strdup copy made when the library is
// absent.
decltype(::sp_free_error_message) sp_free_error_message;
decltype(::sp_free_port) sp_free_port;
decltype(::sp_free_port_list) sp_free_port_list;
decltype(::sp_get_port_by_name) sp_get_port_by_name;
decltype(::sp_get_port_handle) sp_get_port_handle;
decltype(::sp_get_port_name) sp_get_port_name;
decltype(::sp_last_error_code) sp_last_error_code;
decltype(::sp_last_error_message) sp_last_error_message;
decltype(::sp_list_ports) sp_list_ports;
decltype(::sp_open) sp_open;
decltype(::sp_set_baudrate) sp_set_baudrate;
decltype(::sp_set_bits) sp_set_bits;
decltype(::sp_set_flowcontrol) sp_set_flowcontrol;
decltype(::sp_set_parity) sp_set_parity;
decltype(::sp_set_stopbits) sp_set_stopbits;

}  // namespace vexa::device::lazy
