#!/usr/bin/env python3
"""Reference decoder for the speed comparison: a plain Python 3 version of
`orvek-decode --csv FILE` for KISS files, using only the standard library.

It reads the KISS file, cuts it at FEND, undoes the FESC escapes, takes the
receive-time frames (binary milliseconds or text), decodes the data frames of
types 1 to 5 field by field with struct.unpack_from and writes the five CSV
files next to the input file, in the same format as orvek-decode: header
"time;NAME;...;", one line per record, values as '%.15G' with a "." separator,
CR LF line ends.

usage: bench/scripts/reference_decode.py FILE.kss
"""
import datetime
import os
import re
import struct
import sys

BUFFER_SIZE = 513
TYPE_OF_TYPE_BYTE = {3: 1, 4: 2, 5: 3, 6: 4, 7: 5}
HISTORY_CAPACITY = 1000

# Per frame type: (slot, buffer offset, struct format, scale, name) in slot
# order. Scale 0.1 and 0.01 multiply, 16 divides, None leaves the value.
LAYOUTS = {
    1: [
        (39, 20, "B", None, "OBD_MODE"),
        (40, 21, "B", None, "OBD_ACTIVE_TASK"),
        (41, 22, "I", None, "OBD_EQUIPMENT_STATUS"),
        (42, 26, "I", None, "OBD_CPU_ERROR"),
        (43, 30, "I", None, "OBD_CAN_TIMEOUT_ERR"),
        (44, 34, "B", None, "OBD_WD_RESET_COUNT"),
        (45, 35, "H", None, "OBD_RS422M_ERR_COUNT"),
        (46, 37, "H", None, "OBD_RS422R_ERR_COUNT"),
        (47, 39, "H", None, "OBD_ERROR_COUNT"),
        (48, 41, "I", None, "OBD_TC_ERROR_1"),
        (49, 45, "I", None, "OBD_TC_ERROR_2"),
        (50, 49, "I", None, "OBD_RS422_STATUS"),
        (51, 53, "I", None, "OBD_RS422_ERROR"),
        (52, 57, "I", None, "OBD_RS485_STATUS"),
        (53, 61, "I", None, "OBD_RS485_ERROR"),
        (54, 65, "I", None, "OBD_STATUS"),
        (55, 69, "B", None, "ACS_STATE"),
        (56, 70, "f", None, "ACS_OMEGA_P"),
        (57, 74, "f", None, "ACS_OMEGA_Q"),
        (58, 78, "f", None, "ACS_OMEGA_R"),
        (59, 82, "h", None, "PM_Current_Bp1"),
        (60, 84, "h", None, "PM_Current_Bp2"),
        (61, 86, "h", None, "PM_Current_Bp3"),
        (62, 88, "h", None, "PM_Current_Bp4"),
        (63, 90, "h", None, "PM_Current_Bp5"),
        (64, 92, "h", None, "PM_Current_Bp6"),
        (65, 94, "H", None, "PM_Voltage_Mb"),
        (66, 96, "B", None, "PM_SAFE_OP_MODE"),
        (67, 97, "I", None, "PM_ERROR_1"),
        (68, 101, "B", None, "TT_TX_STATUS"),
        (69, 102, "h", None, "TT_ERROR"),
        (70, 104, "I", None, "PLATFORM_FDIR"),
        (71, 108, "B", None, "TT_TX_STATUS"),
        (72, 109, "H", None, "TT_ERROR"),
        (73, 111, "I", None, "PLATFORM_FDIR"),
        (74, 115, "I", None, "SS_ERROR_1"),
        (75, 119, "I", None, "SS_ERROR_1"),
        (76, 123, "H", None, "ESE_ERROR"),
        (77, 125, "H", None, "MWR_ERROR"),
        (78, 127, "B", None, "MWM_STATUS"),
        (79, 128, "H", None, "MM_ERROR"),
        (80, 130, "H", None, "MM_ERROR"),
        (81, 132, "H", None, "MT_ERROR"),
        (82, 134, "H", None, "MT_ERROR"),
        (83, 136, "B", None, "TT_TX_STATUS"),
        (84, 137, "H", None, "TT_ERROR"),
    ],
    2: [
        (86, 20, "H", None, "PM_VOLT_SP1_STR_1_2"),
        (87, 22, "H", None, "PM_VOLT_SP1_STR_3_4"),
        (88, 24, "H", None, "PM_VOLT_SP2_STR_1_2"),
        (89, 26, "H", None, "PM_VOLT_SP2_STR_3_4"),
        (90, 28, "H", None, "PM_VOLT_SP3_STR_1_2"),
        (91, 30, "H", None, "PM_VOLT_SP3_STR_3_4"),
        (92, 32, "H", None, "PM_Shunt_section_1"),
        (93, 34, "H", None, "PM_Shunt_section_2"),
        (94, 36, "H", None, "PM_Shunt_section_3"),
        (95, 38, "H", None, "PM_Shunt_section_4"),
        (96, 40, "H", None, "PM_Shunt_section_5"),
        (97, 42, "H", None, "PM_Shunt_section_6"),
        (98, 44, "h", 0.1, "PM_Temp_Sp1_Sens_1"),
        (99, 46, "h", 0.1, "PM_Temp_Sp2_Sens_1"),
        (100, 48, "h", 0.1, "PM_Temp_Sp3_Sens_1"),
        (101, 50, "h", None, "PM_Current_Bp1"),
        (102, 52, "h", None, "PM_Current_Bp2"),
        (103, 54, "h", None, "PM_Current_Bp3"),
        (104, 56, "h", None, "PM_Current_Bp4"),
        (105, 58, "h", None, "PM_Current_Bp5"),
        (106, 60, "h", None, "PM_Current_Bp6"),
        (107, 62, "h", 0.01, "PM_Temp_Bp1_Sens_1"),
        (108, 64, "h", 0.01, "PM_Temp_Bp2_Sens_1"),
        (109, 66, "h", 0.01, "PM_Temp_Bp3_Sens_1"),
        (110, 68, "h", 0.01, "PM_Temp_Bp4_Sens_1"),
        (111, 70, "h", 0.01, "PM_Temp_Bp5_Sens_1"),
        (112, 72, "h", 0.01, "PM_Temp_Bp6_Sens_1"),
        (113, 74, "H", None, "PM_Voltage_Mb"),
        (114, 76, "B", None, "PM_SAFE_OP_MODE"),
        (115, 77, "B", None, "PM_PDU_CONTROL"),
        (116, 78, "H", 0.1, "PM_TEMP1"),
        (117, 80, "H", 0.1, "PM_TEMP2"),
        (118, 82, "H", None, "PM_OBDH_MAIN_CURRENT"),
        (119, 84, "H", None, "PM_RX_MAIN_CURRENT"),
        (120, 86, "H", None, "PM_TX_MAIN_CURRENT"),
        (121, 88, "H", None, "PM_SS_MAIN_CURRENT"),
        (122, 90, "H", None, "PM_MM_MAIN_CURRENT"),
        (123, 92, "H", None, "PM_MW_MAIN_CURRENT"),
        (124, 94, "H", None, "PM_MT_MAIN_CURRENT"),
        (125, 96, "H", None, "PM_MPS_CURRENT"),
        (126, 98, "H", None, "PM_TRITEL_CURRENT"),
        (127, 100, "H", None, "PM_HSTX_CURRENT"),
        (128, 102, "H", None, "PM_GPS_CURRENT"),
        (129, 104, "H", None, "PM_MPS_VALVE_M_CURR"),
        (130, 106, "H", None, "PM_DOM_1_CURRENT"),
        (131, 108, "H", None, "PM_OBDH_RED_CURRENT"),
        (132, 110, "H", None, "PM_RX_RED_CURRENT"),
        (133, 112, "H", None, "PM_TX_RED_CURRENT"),
        (134, 114, "H", None, "PM_SS_RED_CURRENT"),
        (135, 116, "H", None, "PM_MM_RED_CURRENT"),
        (136, 118, "H", None, "PM_MW_RED_CURRENT"),
        (137, 120, "H", None, "PM_MT_RED_CURRENT"),
        (138, 122, "H", None, "PM_ES_CURRENT"),
        (139, 124, "H", None, "PM_uCAM"),
        (140, 126, "H", None, "PM_AMSAT_CURRENT"),
        (141, 128, "H", None, "PM_LMP_CURRENT"),
        (142, 130, "I", None, "PM_EQ_PL_STATUS"),
        (143, 134, "I", None, "PM_ERROR_1"),
        (144, 138, "I", None, "PM_ERROR_2"),
    ],
    3: [
        (0, 20, "B", None, "OBD_MODE"),
        (1, 21, "B", None, "OBD_OLD_MODE"),
        (2, 22, "B", None, "OBD_ACTIVE_TASK"),
        (3, 23, "I", None, "OBD_EQUIPMENT_STATUS"),
        (4, 27, "I", None, "OBD_EQUIPMENT_HEALTH"),
        (5, 31, "I", None, "OBD_CPU_ERROR"),
        (6, 35, "I", None, "OBD_CAN_STATUS"),
        (7, 39, "I", None, "OBD_PLCAN_M_ERROR"),
        (8, 43, "I", None, "OBD_PLCAN_R_ERROR"),
        (9, 47, "I", None, "OBD_PYCAN_M_ERROR"),
        (10, 51, "I", None, "OBD_PYCAN_R_ERROR"),
        (11, 55, "I", None, "OBD_CAN_TIMEOUT_ERR"),
        (12, 59, "I", None, "OBD_HK_STATUS"),
        (13, 63, "Q", None, "OBD_POWER_TIME"),
        (14, 71, "Q", None, "OBD_MODE_TRANSITION"),
        (15, 79, "B", None, "OBD_WD_RESET_COUNT"),
        (16, 80, "b", 0.1, "OBD_TEMP1_PDU1"),
        (17, 82, "b", 0.1, "OBD_TEMP2_BAT1"),
        (18, 84, "b", 0.1, "OBD_TEMP3_PMB"),
        (19, 86, "b", 0.1, "OBD_TEMP4_HPA2"),
        (20, 88, "b", 0.1, "OBD_TEMP8_HPA1"),
        (21, 90, "b", 0.1, "OBD_TEMP10_TNK"),
        (22, 92, "b", 0.1, "OBD_TEMP11_BAT2"),
        (23, 94, "b", 0.1, "OBD_TEMP12_MWM"),
        (24, 96, "b", 0.1, "OBD_TEMP13_MWR"),
        (25, 98, "b", 0.1, "OBD_TEMP14_MMM"),
        (26, 100, "b", 0.1, "OBD_TEMP15_MMR"),
        (27, 102, "H", None, "OBD_RS422M_ERR_COUNT"),
        (28, 104, "H", None, "OBD_RS422R_ERR_COUNT"),
        (29, 106, "I", None, "OBD_HK_ERROR"),
        (30, 110, "I", None, "OBD_RS422_STATUS"),
        (31, 114, "I", None, "OBD_RS422_ERROR"),
        (32, 118, "I", None, "OBD_RS485_STATUS"),
        (33, 122, "I", None, "OBD_RS485_ERROR"),
        (34, 126, "I", None, "OBD_STATUS"),
        (35, 130, "I", None, "OBD_ERROR"),
        (36, 134, "H", None, "OBD_TEMP_ERROR"),
        (37, 136, "I", None, "OBD_ERROR"),
        (38, 140, "H", None, "OBD_TEMP_ERROR"),
    ],
    4: [
        (145, 20, "B", None, "ACS_STATE"),
        (146, 21, "B", None, "ACS_SUN_MODE"),
        (147, 22, "I", None, "ACS_ERR"),
        (148, 26, "f", None, "ACS_ATTITUDE_Q1"),
        (149, 30, "f", None, "ACS_ATTITUDE_Q2"),
        (150, 34, "f", None, "ACS_ATTITUDE_Q3"),
        (151, 38, "f", None, "ACS_ATTITUDE_Q4"),
        (152, 42, "f", None, "ACS_OMEGA_P"),
        (153, 46, "f", None, "ACS_OMEGA_Q"),
        (154, 50, "f", None, "ACS_OMEGA_R"),
        (155, 54, "f", None, "ACS_ORBIT_x"),
        (156, 58, "f", None, "ACS_ORBIT_y"),
        (157, 62, "f", None, "ACS_ORBIT_z"),
        (158, 66, "f", None, "ACS_ORBIT_Vx"),
        (159, 70, "f", None, "ACS_ORBIT_Vy"),
        (160, 74, "f", None, "ACS_ORBIT_Vz"),
        (161, 78, "Q", None, "ACS_STATE_TRANSITION"),
        (162, 86, "f", None, "ACS_FDIR_MPS_time_err"),
        (163, 90, "I", None, "PM_SPIN_RATE"),
        (164, 94, "h", 0.1, "SSM_uC_PCB_TEMP"),
        (165, 96, "h", 0.1, "SS_ADC1_PCB_TEMP"),
        (166, 98, "h", 0.1, "SS_ADC2_PCB_TEMP"),
        (167, 100, "h", 0.1, "SSM_TOPCASE_TEMP"),
        (168, 102, "h", 0.1, "SSM_SIDECASE_TEMP"),
        (169, 104, "h", 0.1, "SSR_uC_PCB_TEMP"),
        (170, 106, "h", 0.1, "SS_ADC1_PCB_TEMP"),
        (171, 108, "h", 0.1, "SS_ADC2_PCB_TEMP"),
        (172, 110, "h", 0.1, "SS_DCDC_TEMP"),
        (173, 112, "h", 0.1, "SS_SIDECASE_TEMP"),
        (174, 114, "h", 0.1, "ESE_uC_PCB_TEMP"),
        (175, 116, "h", 0.1, "ESE_TAU_TEMP"),
        (176, 118, "h", 0.1, "MWR_TEMP"),
        (177, 120, "h", 0.1, "MWR_IF_TEMP1"),
        (178, 122, "h", 0.1, "MWM_TEMPERATURE_1"),
        (179, 124, "h", 0.1, "MWM_TEMPERATURE_2"),
        (180, 126, "h", 0.1, "MWM_TEMPERATURE_3"),
        (181, 128, "H", None, "MPS_HPT01"),
        (182, 130, "H", None, "MPS_LPT01"),
        (183, 132, "h", 0.1, "MPS_PVTT01"),
        (184, 134, "h", 0.1, "MM_DC_DC_TEMP"),
        (185, 136, "h", 0.1, "MM_DC_DC_TEMP"),
        (186, 138, "h", 0.1, "MT_TEMP1"),
        (187, 140, "h", 0.1, "MT_TEMP1"),
    ],
    5: [
        (188, 20, "H", None, "OBD_PLCN_M_TXERR_CNT"),
        (189, 22, "H", None, "OBD_PLCN_M_RXERR_CNT"),
        (190, 24, "H", None, "OBD_PLCN_R_TXERR_CNT"),
        (191, 26, "H", None, "OBD_PLCN_R_RXERR_CNT"),
        (192, 28, "H", None, "OBD_PYCN_M_TXERR_CNT"),
        (193, 30, "H", None, "OBD_PYCN_M_RXERR_CNT"),
        (194, 32, "H", None, "OBD_PYCN_R_TXERR_CNT"),
        (195, 34, "H", None, "OBD_PYCN_R_RXERR_CNT"),
        (196, 36, "I", None, "OBD_EDAC_ERROR_COUNT"),
        (197, 40, "H", None, "OBD_RS422M_ERR_COUNT"),
        (198, 42, "H", None, "OBD_RS422R_ERR_COUNT"),
        (199, 44, "H", None, "OBD_ERROR_COUNT"),
        (200, 46, "I", None, "OBD_HK_ERROR"),
        (201, 50, "I", None, "OBD_TC_ERROR_1"),
        (202, 54, "I", None, "OBD_TC_ERROR_2"),
        (203, 58, "I", None, "OBD_RS422_STATUS"),
        (204, 62, "I", None, "OBD_RS422_ERROR"),
        (205, 66, "I", None, "OBD_RS485_STATUS"),
        (206, 70, "I", None, "OBD_RS485_ERROR"),
        (207, 74, "I", None, "OBD_ERROR"),
        (208, 78, "H", None, "OBD_TEMP_ERROR"),
        (209, 80, "I", None, "ACS_ERR"),
        (210, 84, "f", None, "ACS_FDIR_MPS_time_err"),
        (211, 88, "H", None, "PM_Voltage_Mb"),
        (212, 90, "B", None, "PM_SAFE_OP_MODE"),
        (213, 91, "I", None, "PM_EQ_PL_STATUS"),
        (214, 95, "I", None, "PM_UNDERVOLTAGE_STAT"),
        (215, 99, "B", None, "TT_TX_STATUS"),
        (216, 100, "B", None, "TT_TX_STATUS_1"),
        (217, 101, "B", None, "TT_RX_STATUS"),
        (218, 102, "B", None, "TT_RX_STATUS_1"),
        (219, 103, "b", None, "TT_RX_RSSI"),
        (220, 104, "H", None, "TT_ERROR"),
        (221, 106, "h", 0.1, "TT_TEMP_1"),
        (222, 108, "h", 0.1, "TT_TEMP_2"),
        (223, 110, "B", 16, "TT_RX_AFC"),
        (224, 111, "I", None, "PLATFORM_FDIR"),
        (225, 115, "B", None, "TT_TX_STATUS"),
        (226, 116, "B", None, "TT_TX_STATUS_1"),
        (227, 117, "B", None, "TT_RX_STATUS"),
        (228, 118, "B", None, "TT_RX_STATUS_1"),
        (229, 119, "b", None, "TT_RX_RSSI"),
        (230, 120, "H", None, "TT_ERROR"),
        (231, 122, "h", 0.1, "TT_TEMP_1"),
        (232, 124, "h", 0.1, "TT_TEMP_2"),
        (233, 126, "b", 16, "TT_RX_AFC"),
        (234, 127, "I", None, "PLATFORM_FDIR"),
        (235, 131, "I", None, "PLATFORM_FDIR"),
        (236, 135, "I", None, "PLATFORM_FDIR"),
    ],
}


# The KISS escapes, undone in one pass: DB DD DC is the data bytes DB DC.
UNESCAPE = re.compile(b"\xdb([\xdc\xdd])")

def receive_time(payload):
    """Timestamp text of a receive-time frame's payload (after command byte 9)."""
    if len(payload) == 8 and payload[0] == 0 and payload[1] == 0:
        ms = int.from_bytes(payload, "big")
        when = datetime.datetime(1970, 1, 1) + datetime.timedelta(milliseconds=ms)
        return when.strftime("%Y-%m-%d %H:%M:%S")
    return payload[:19].decode("latin-1")


def read_kiss(path):
    """Decodes the file into five lists of (timestamp, values) records."""
    with open(path, "rb") as f:
        data = f.read()
    records = {t: [] for t in LAYOUTS}
    buffer = bytearray(BUFFER_SIZE)  # never cleared: short frames read what earlier ones left
    timestamp = ""
    pieces = data.split(b"\xc0")
    for piece in pieces[:-1]:  # the bytes after the last FEND are no frame
        if not piece:
            continue
        piece = UNESCAPE.sub(lambda m: b"\xdb" if m.group(1) == b"\xdd" else b"\xc0", piece)
        if len(piece) > BUFFER_SIZE:
            print(f"{path}: frame longer than the frame buffer skipped", file=sys.stderr)
            continue
        if piece[0] == 9:
            timestamp = receive_time(piece[1:])
            continue
        buffer[: len(piece)] = piece
        frame_type = TYPE_OF_TYPE_BYTE.get(buffer[18])
        if frame_type is None:
            continue
        if len(records[frame_type]) >= HISTORY_CAPACITY:
            print(f"{path}: frame of type {frame_type} not stored, history full", file=sys.stderr)
            continue
        values = []
        for slot, offset, fmt, scale, name in LAYOUTS[frame_type]:
            raw = struct.unpack_from("<" + fmt, buffer, offset)[0]
            if scale is None:
                value = float(raw)
            elif scale == 16:
                value = raw / 16.0
            else:
                value = raw * scale
            values.append(value)
        records[frame_type].append((timestamp, values))
    return records


def value_text(value):
    text = "%.15G" % value
    return "0" if text == "-0" else text


def csv_path(input_path, frame_type):
    folder, name = os.path.split(input_path)
    stem = name.split(".", 1)[0]
    return os.path.join(folder, stem + "_type%d.csv" % frame_type)


def write_csv(input_path, records):
    for frame_type in sorted(LAYOUTS):
        recs = records[frame_type]
        if not recs:
            continue
        path = csv_path(input_path, frame_type)
        lines = ["time;" + "".join(name + ";" for _, _, _, _, name in LAYOUTS[frame_type])]
        for timestamp, values in recs:
            lines.append(timestamp + ";" + "".join(value_text(v) + ";" for v in values))
        with open(path, "w", encoding="latin-1", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
        print(path + " has been written", file=sys.stderr)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    path = os.path.abspath(sys.argv[1])
    records = read_kiss(path)
    for frame_type in range(1, 8):
        print("type %d: %d" % (frame_type, len(records.get(frame_type, []))))
    write_csv(path, records)
    return 0


if __name__ == "__main__":
    sys.exit(main())
