/*
 * Keeps the five frame layouts as compile-time tables and answers lookups by frame type, by the
 * type byte a frame carries, and by slot. Each FieldSpec gives a slot, a buffer offset, an
 * encoding, a scale, and the name, unit and description texts. kFrameTypes ties each layout to its
 * type, type byte and slot range, and a static_assert checks at build time that entries stand at
 * their type numbers and that each layout fills its range. Slot lookups go through a table built
 * on first use that maps each slot to its FieldSpec. A slot that no layout covers maps to nullptr,
 * and the text accessors turn that into an empty string_view.
 */
#include "core/catalogue.h"

#include <array>

namespace orvek {

namespace {

using Enc = FieldEncoding;

// 46 fields
constexpr FieldSpec kGeneralLayout[] = {
    {39, 20, Enc::U8, Scale::None, "OBD_MODE", "", "Current OBDH platform mode"},
    {40, 21, Enc::U8, Scale::None, "OBD_ACTIVE_TASK", "", "OBDH task currently executing"},
    {41, 22, Enc::U32, Scale::None, "OBD_EQUIPMENT_STATUS", "", "ON/OFF status of equipment/payload"},
    {42, 26, Enc::U32, Scale::None, "OBD_CPU_ERROR", "", "CPU fault errors, defined bit per bit"},
    {43, 30, Enc::U32, Scale::None, "OBD_CAN_TIMEOUT_ERR", "", "CAN/CANopen interface timeout error"},
    {44, 34, Enc::U8, Scale::None, "OBD_WD_RESET_COUNT", "", "Number of watchdog resets"},
    {45, 35, Enc::U16, Scale::None, "OBD_RS422M_ERR_COUNT", "", "TMTC USART interface main error Counter "},
    {46, 37, Enc::U16, Scale::None, "OBD_RS422R_ERR_COUNT", "", "TMTC USART interface redundant error Counter "},
    {47, 39, Enc::U16, Scale::None, "OBD_ERROR_COUNT", "", "OBDH internal error counter"},
    {48, 41, Enc::U32, Scale::None, "OBD_TC_ERROR_1", "", "Internal telecommand routing TC error"},
    {49, 45, Enc::U32, Scale::None, "OBD_TC_ERROR_2", "", "Internal telecommand routing TC error"},
    {50, 49, Enc::U32, Scale::None, "OBD_RS422_STATUS", "", "TMTC USART status defined bit per bit"},
    {51, 53, Enc::U32, Scale::None, "OBD_RS422_ERROR", "", "TMTC USART interface errors, defined bit per bit"},
    {52, 57, Enc::U32, Scale::None, "OBD_RS485_STATUS", "", "MWM USART interface status"},
    {53, 61, Enc::U32, Scale::None, "OBD_RS485_ERROR", "", "MWM USART interface errors, defined bit per bit"},
    {54, 65, Enc::U32, Scale::None, "OBD_STATUS", "", "OBDH status"},
    {55, 69, Enc::U8, Scale::None, "ACS_STATE", "", "AOCS mode of the state machine"},
    {56, 70, Enc::F32, Scale::None, "ACS_OMEGA_P", "deg/s", "Roll angular velocity"},
    {57, 74, Enc::F32, Scale::None, "ACS_OMEGA_Q", "deg/s", "Pitch angular velocity"},
    {58, 78, Enc::F32, Scale::None, "ACS_OMEGA_R", "deg/s", "Yaw angular velocity"},
    {59, 82, Enc::S16, Scale::None, "PM_Current_Bp1", "mA", "Current of the battery pack 1"},
    {60, 84, Enc::S16, Scale::None, "PM_Current_Bp2", "mA", "Current of the battery pack 2"},
    {61, 86, Enc::S16, Scale::None, "PM_Current_Bp3", "mA", "Current of the battery pack 3"},
    {62, 88, Enc::S16, Scale::None, "PM_Current_Bp4", "mA", "Current of the battery pack 4"},
    {63, 90, Enc::S16, Scale::None, "PM_Current_Bp5", "mA", "Current of the battery pack 5"},
    {64, 92, Enc::S16, Scale::None, "PM_Current_Bp6", "mA", "Current of the battery pack 6"},
    {65, 94, Enc::U16, Scale::None, "PM_Voltage_Mb", "mV", "Voltage of the Main Bus"},
    {66, 96, Enc::U8, Scale::None, "PM_SAFE_OP_MODE", "", "Operating mode of the power system"},
    {67, 97, Enc::U32, Scale::None, "PM_ERROR_1", "", "Defined bit-per-bit (x- active PMU)"},
    {68, 101, Enc::U8, Scale::None, "TT_TX_STATUS", "", "TMTC Main Transmitter STATUS condition "},
    {69, 102, Enc::S16, Scale::None, "TT_ERROR", "", "TTM error condition defined bit-per-bit"},
    {70, 104, Enc::U32, Scale::None, "PLATFORM_FDIR", "", "TTM FDIR platform status"},
    {71, 108, Enc::U8, Scale::None, "TT_TX_STATUS", "", "TMTC Redundant Transmitter STATUS condition "},
    {72, 109, Enc::U16, Scale::None, "TT_ERROR", "", "TTR error condition defined bit-per-bit"},
    {73, 111, Enc::U32, Scale::None, "PLATFORM_FDIR", "", "TTR FDIR platform status"},
    {74, 115, Enc::U32, Scale::None, "SS_ERROR_1", "", "SSM Error matrix defined bit-per-bit"},
    {75, 119, Enc::U32, Scale::None, "SS_ERROR_1", "", "SSM Error matrix defined bit-per-bit"},
    {76, 123, Enc::U16, Scale::None, "ESE_ERROR", "", "ESE Fail matrix defined bit-per-bit below"},
    {77, 125, Enc::U16, Scale::None, "MWR_ERROR", "", "Wheel driver fault condition"},
    {78, 127, Enc::U8, Scale::None, "MWM_STATUS", "", "Status of reaction wheel"},
    {79, 128, Enc::U16, Scale::None, "MM_ERROR", "", "MMM Fail code defined bit-per-bit"},
    {80, 130, Enc::U16, Scale::None, "MM_ERROR", "", "MMR Fail code defined bit-per-bit"},
    {81, 132, Enc::U16, Scale::None, "MT_ERROR", "", "MTM Fail code defined bit-per-bit"},
    {82, 134, Enc::U16, Scale::None, "MT_ERROR", "", "MTR Fail code defined bit-per-bit"},
    {83, 136, Enc::U8, Scale::None, "TT_TX_STATUS", "", "TMTC Redundant Transmitter STATUS condition "},
    {84, 137, Enc::U16, Scale::None, "TT_ERROR", "", "TTR error condition defined bit-per-bit"},
};

// 59 fields
constexpr FieldSpec kPowerLayout[] = {
    {86, 20, Enc::U16, Scale::None, "PM_VOLT_SP1_STR_1_2", "mV", "Voltage of a single string of the solar panel 1"},
    {87, 22, Enc::U16, Scale::None, "PM_VOLT_SP1_STR_3_4", "mV", "Voltage of a single string of the solar panel 1"},
    {88, 24, Enc::U16, Scale::None, "PM_VOLT_SP2_STR_1_2", "mV", "Voltage of a single string of the solar panel 1"},
    {89, 26, Enc::U16, Scale::None, "PM_VOLT_SP2_STR_3_4", "mV", "Voltage of a single string of the solar panel 1"},
    {90, 28, Enc::U16, Scale::None, "PM_VOLT_SP3_STR_1_2", "mV", "Voltage of a single string of the solar panel 2"},
    {91, 30, Enc::U16, Scale::None, "PM_VOLT_SP3_STR_3_4", "mV", "Voltage of a single string of the solar panel 2"},
    {92, 32, Enc::U16, Scale::None, "PM_Shunt_section_1", "mA", "Current of shunt section 1"},
    {93, 34, Enc::U16, Scale::None, "PM_Shunt_section_2", "mA", "Current of shunt section 2"},
    {94, 36, Enc::U16, Scale::None, "PM_Shunt_section_3", "mA", "Current of shunt section 3"},
    {95, 38, Enc::U16, Scale::None, "PM_Shunt_section_4", "mA", "Current of shunt section 4"},
    {96, 40, Enc::U16, Scale::None, "PM_Shunt_section_5", "mA", "Current of shunt section 5"},
    {97, 42, Enc::U16, Scale::None, "PM_Shunt_section_6", "mA", "Current of shunt section 6"},
    {98, 44, Enc::S16, Scale::Tenth, "PM_Temp_Sp1_Sens_1", "C", "Temperature of the solar panel 1"},
    {99, 46, Enc::S16, Scale::Tenth, "PM_Temp_Sp2_Sens_1", "C", "Temperature of the solar panel 2"},
    {100, 48, Enc::S16, Scale::Tenth, "PM_Temp_Sp3_Sens_1", "C", "Temperature of the solar panel 3"},
    {101, 50, Enc::S16, Scale::None, "PM_Current_Bp1", "mA", "Current of the battery pack 1"},
    {102, 52, Enc::S16, Scale::None, "PM_Current_Bp2", "mA", "Current of the battery pack 2"},
    {103, 54, Enc::S16, Scale::None, "PM_Current_Bp3", "mA", "Current of the battery pack 3"},
    {104, 56, Enc::S16, Scale::None, "PM_Current_Bp4", "mA", "Current of the battery pack 4"},
    {105, 58, Enc::S16, Scale::None, "PM_Current_Bp5", "mA", "Current of the battery pack 5"},
    {106, 60, Enc::S16, Scale::None, "PM_Current_Bp6", "mA", "Current of the battery pack 6"},
    {107, 62, Enc::S16, Scale::Hundredth, "PM_Temp_Bp1_Sens_1", "C", "Temperature of the battery pack 1"},
    {108, 64, Enc::S16, Scale::Hundredth, "PM_Temp_Bp2_Sens_1", "C", "Temperature of the battery pack 2"},
    {109, 66, Enc::S16, Scale::Hundredth, "PM_Temp_Bp3_Sens_1", "C", "Temperature of the battery pack 3"},
    {110, 68, Enc::S16, Scale::Hundredth, "PM_Temp_Bp4_Sens_1", "C", "Temperature of the battery pack 4"},
    {111, 70, Enc::S16, Scale::Hundredth, "PM_Temp_Bp5_Sens_1", "C", "Temperature of the battery pack 5"},
    {112, 72, Enc::S16, Scale::Hundredth, "PM_Temp_Bp6_Sens_1", "C", "Temperature of the battery pack 6"},
    {113, 74, Enc::U16, Scale::None, "PM_Voltage_Mb", "mV", "Voltage of the Main Bus"},
    {114, 76, Enc::U8, Scale::None, "PM_SAFE_OP_MODE", "", "Operating mode of the power system"},
    {115, 77, Enc::U8, Scale::None, "PM_PDU_CONTROL", "", "PDU Control"},
    {116, 78, Enc::U16, Scale::Tenth, "PM_TEMP1", "C", "Temperature of the power board - Sensor 1"},
    {117, 80, Enc::U16, Scale::Tenth, "PM_TEMP2", "C", "Temperature of the power board - Sensor 2"},
    {118, 82, Enc::U16, Scale::None, "PM_OBDH_MAIN_CURRENT", "mA", "Current drawn by OBDH main"},
    {119, 84, Enc::U16, Scale::None, "PM_RX_MAIN_CURRENT", "mA", "Current drawn by the main RX"},
    {120, 86, Enc::U16, Scale::None, "PM_TX_MAIN_CURRENT", "mA", "Current drawn by the main TX"},
    {121, 88, Enc::U16, Scale::None, "PM_SS_MAIN_CURRENT", "mA", "Current drawn by the main Sun Sensor"},
    {122, 90, Enc::U16, Scale::None, "PM_MM_MAIN_CURRENT", "mA", "Current drawn by the main magnetometer"},
    {123, 92, Enc::U16, Scale::None, "PM_MW_MAIN_CURRENT", "mA", "Current drawn by the main Momentum Wheel"},
    {124, 94, Enc::U16, Scale::None, "PM_MT_MAIN_CURRENT", "mA", "Current drawn by the main Magneto Torquer"},
    {125, 96, Enc::U16, Scale::None, "PM_MPS_CURRENT", "mA", "Current drawn by MPS"},
    {126, 98, Enc::U16, Scale::None, "PM_TRITEL_CURRENT", "mA", "Current drawn by TRITEL"},
    {127, 100, Enc::U16, Scale::None, "PM_HSTX_CURRENT", "mA", "Current drawn by HSTX"},
    {128, 102, Enc::U16, Scale::None, "PM_GPS_CURRENT", "mA", "Current drawn by GPS"},
    {129, 104, Enc::U16, Scale::None, "PM_MPS_VALVE_M_CURR", "mA", "Current drawn by the MPS Start Valve main"},
    {130, 106, Enc::U16, Scale::None, "PM_DOM_1_CURRENT", "mA", "Current drawn by the DOM actuator 1"},
    {131, 108, Enc::U16, Scale::None, "PM_OBDH_RED_CURRENT", "mA", "Current drawn by OBDH redundant"},
    {132, 110, Enc::U16, Scale::None, "PM_RX_RED_CURRENT", "mA", "Current drawn by the redundant RX"},
    {133, 112, Enc::U16, Scale::None, "PM_TX_RED_CURRENT", "mA", "Current drawn by the redundant TX"},
    {134, 114, Enc::U16, Scale::None, "PM_SS_RED_CURRENT", "mA", "Current drawn by the redundant Sun Sensor"},
    {135, 116, Enc::U16, Scale::None, "PM_MM_RED_CURRENT", "mA", "Current drawn by the redundant magnetometer "},
    {136, 118, Enc::U16, Scale::None, "PM_MW_RED_CURRENT", "mA", "Current drawn by the redundant Momentum Wheel "},
    {137, 120, Enc::U16, Scale::None, "PM_MT_RED_CURRENT", "mA", "Current drawn by the redundant Magneto Torquer "},
    {138, 122, Enc::U16, Scale::None, "PM_ES_CURRENT", "mA", "Current drawn by ES"},
    {139, 124, Enc::U16, Scale::None, "PM_uCAM", "mA", "Current drawn by uCAM"},
    {140, 126, Enc::U16, Scale::None, "PM_AMSAT_CURRENT", "mA", "Current drawn by the AMSAT payload"},
    {141, 128, Enc::U16, Scale::None, "PM_LMP_CURRENT", "mA", "Current drawn by LMP"},
    {142, 130, Enc::U32, Scale::None, "PM_EQ_PL_STATUS", "", "ON-OFF equipment status (1-ON, 0-OFF)"},
    {143, 134, Enc::U32, Scale::None, "PM_ERROR_1", "", "Defined bit-per-bit"},
    {144, 138, Enc::U32, Scale::None, "PM_ERROR_2", "", "Defined bit-per-bit"},
};

// 39 fields
constexpr FieldSpec kObdhLayout[] = {
    {0, 20, Enc::U8, Scale::None, "OBD_MODE", "", "Current OBDH platform mode"},
    {1, 21, Enc::U8, Scale::None, "OBD_OLD_MODE", "", "Previous OBDH platform mode"},
    {2, 22, Enc::U8, Scale::None, "OBD_ACTIVE_TASK", "", "OBDH task currently executing"},
    {3, 23, Enc::U32, Scale::None, "OBD_EQUIPMENT_STATUS", "", "ON/OFF status of equipment/payload"},
    {4, 27, Enc::U32, Scale::None, "OBD_EQUIPMENT_HEALTH", "", "Equipment health (1 healthy, 0 faulty)"},
    {5, 31, Enc::U32, Scale::None, "OBD_CPU_ERROR", "", "CPU fault errors, defined bit per bit"},
    {6, 35, Enc::U32, Scale::None, "OBD_CAN_STATUS", "", "CAN status defined bit per bit"},
    {7, 39, Enc::U32, Scale::None, "OBD_PLCAN_M_ERROR", "", "CAN/CANopen platform main interface errors"},
    {8, 43, Enc::U32, Scale::None, "OBD_PLCAN_R_ERROR", "", "CAN/CANopen platform redundant interface errors"},
    {9, 47, Enc::U32, Scale::None, "OBD_PYCAN_M_ERROR", "", "CAN/CANopen payload main interface errors"},
    {10, 51, Enc::U32, Scale::None, "OBD_PYCAN_R_ERROR", "", "CAN/CANopen payload redundant interface errors"},
    {11, 55, Enc::U32, Scale::None, "OBD_CAN_TIMEOUT_ERR", "", "CAN/CANopen interface timeout error"},
    {12, 59, Enc::U32, Scale::None, "OBD_HK_STATUS", "", "HK data request status"},
    {13, 63, Enc::U64, Scale::None, "OBD_POWER_TIME", "s", "Seconds past OBDH activation"},
    {14, 71, Enc::U64, Scale::None, "OBD_MODE_TRANSITION", "s", "Second past last mode transition"},
    {15, 79, Enc::U8, Scale::None, "OBD_WD_RESET_COUNT", "", "Number of watchdog resets"},
    {16, 80, Enc::S8, Scale::Tenth, "OBD_TEMP1_PDU1", "C", "Temperature sensor 1"},
    {17, 82, Enc::S8, Scale::Tenth, "OBD_TEMP2_BAT1", "C", "Temperature sensor 2"},
    {18, 84, Enc::S8, Scale::Tenth, "OBD_TEMP3_PMB", "C", "Temperature sensor 3"},
    {19, 86, Enc::S8, Scale::Tenth, "OBD_TEMP4_HPA2", "C", "Temperature sensor 4"},
    {20, 88, Enc::S8, Scale::Tenth, "OBD_TEMP8_HPA1", "C", "Temperature sensor 5"},
    {21, 90, Enc::S8, Scale::Tenth, "OBD_TEMP10_TNK", "C", "Temperature sensor 6"},
    {22, 92, Enc::S8, Scale::Tenth, "OBD_TEMP11_BAT2", "C", "Temperature sensor 7"},
    {23, 94, Enc::S8, Scale::Tenth, "OBD_TEMP12_MWM", "C", "Temperature sensor 8"},
    {24, 96, Enc::S8, Scale::Tenth, "OBD_TEMP13_MWR", "C", "Temperature sensor 9"},
    {25, 98, Enc::S8, Scale::Tenth, "OBD_TEMP14_MMM", "C", "Temperature sensor 10"},
    {26, 100, Enc::S8, Scale::Tenth, "OBD_TEMP15_MMR", "C", "Temperature sensor 11"},
    {27, 102, Enc::U16, Scale::None, "OBD_RS422M_ERR_COUNT", "", "TMTC USART interface main error counter"},
    {28, 104, Enc::U16, Scale::None, "OBD_RS422R_ERR_COUNT", "", "TMTC USART interface redundant error counter"},
    {29, 106, Enc::U32, Scale::None, "OBD_HK_ERROR", "", "HK data request error"},
    {30, 110, Enc::U32, Scale::None, "OBD_RS422_STATUS", "", "TMTC USART status defined bit per bit"},
    {31, 114, Enc::U32, Scale::None, "OBD_RS422_ERROR", "", "TMTC USART interface errors, defined bit per bit"},
    {32, 118, Enc::U32, Scale::None, "OBD_RS485_STATUS", "", "MWM USART interface status"},
    {33, 122, Enc::U32, Scale::None, "OBD_RS485_ERROR", "", "MWM USART interface errors, defined bit per bit"},
    {34, 126, Enc::U32, Scale::None, "OBD_STATUS", "", "OBDH status"},
    {35, 130, Enc::U32, Scale::None, "OBD_ERROR", "", "OBDH internal error"},
    {36, 134, Enc::U16, Scale::None, "OBD_TEMP_ERROR", "", "OBDH temperatures error"},
    {37, 136, Enc::U32, Scale::None, "OBD_ERROR", "", "OBDH internal error"},
    {38, 140, Enc::U16, Scale::None, "OBD_TEMP_ERROR", "", "OBDH temperatures error"},
};

// 43 fields
constexpr FieldSpec kAocsLayout[] = {
    {145, 20, Enc::U8, Scale::None, "ACS_STATE", "", "AOCS mode of the state machine"},
    {146, 21, Enc::U8, Scale::None, "ACS_SUN_MODE", "", "ACS sun-eclipse evaluation mode"},
    {147, 22, Enc::U32, Scale::None, "ACS_ERR", "", "AOCS Error table"},
    {148, 26, Enc::F32, Scale::None, "ACS_ATTITUDE_Q1", "", "First component of AOCS quaternion vector"},
    {149, 30, Enc::F32, Scale::None, "ACS_ATTITUDE_Q2", "", "Second component of AOCS quaternion vector"},
    {150, 34, Enc::F32, Scale::None, "ACS_ATTITUDE_Q3", "", "Third component of AOCS quaternion vector"},
    {151, 38, Enc::F32, Scale::None, "ACS_ATTITUDE_Q4", "", "Scalar component of AOCS quaternion vector"},
    {152, 42, Enc::F32, Scale::None, "ACS_OMEGA_P", "deg/s", "Roll angular velocity"},
    {153, 46, Enc::F32, Scale::None, "ACS_OMEGA_Q", "deg/s", "Pitch angular velocity"},
    {154, 50, Enc::F32, Scale::None, "ACS_OMEGA_R", "deg/s", "Yaw angular velocity"},
    {155, 54, Enc::F32, Scale::None, "ACS_ORBIT_x", "km", "SGP4 x component"},
    {156, 58, Enc::F32, Scale::None, "ACS_ORBIT_y", "km", "SGP4 y component"},
    {157, 62, Enc::F32, Scale::None, "ACS_ORBIT_z", "km", "SGP4 z component"},
    {158, 66, Enc::F32, Scale::None, "ACS_ORBIT_Vx", "km/s", "SGP4 Vx component"},
    {159, 70, Enc::F32, Scale::None, "ACS_ORBIT_Vy", "km/s", "SGP4 Vy component"},
    {160, 74, Enc::F32, Scale::None, "ACS_ORBIT_Vz", "km/s", "SGP4 Vz component"},
    {161, 78, Enc::U64, Scale::None, "ACS_STATE_TRANSITION", "", "Seconds past from the last transition"},
    {162, 86, Enc::F32, Scale::None, "ACS_FDIR_MPS_time_err", "s", "If a maneuver is aborted the variable returns the time"},
    {163, 90, Enc::U32, Scale::None, "PM_SPIN_RATE", "s", "Spin rate calculated by PMM through Coarse Sun Sensors "},
    {164, 94, Enc::S16, Scale::Tenth, "SSM_uC_PCB_TEMP", "C", "TMP36 sensor inside Digital PCB"},
    {165, 96, Enc::S16, Scale::Tenth, "SS_ADC1_PCB_TEMP", "C", "Internal temperature sensor ADC1"},
    {166, 98, Enc::S16, Scale::Tenth, "SS_ADC2_PCB_TEMP", "C", "Internal temperature sensor ADC2"},
    {167, 100, Enc::S16, Scale::Tenth, "SSM_TOPCASE_TEMP", "C", "External TMP36 sensor on top side of case"},
    {168, 102, Enc::S16, Scale::Tenth, "SSM_SIDECASE_TEMP", "C", "External TMP36 sensor on lateral side of case"},
    {169, 104, Enc::S16, Scale::Tenth, "SSR_uC_PCB_TEMP", "C", "TMP36 sensor inside Digital PCB"},
    {170, 106, Enc::S16, Scale::Tenth, "SS_ADC1_PCB_TEMP", "C", "Internal temperature sensor ADC1"},
    {171, 108, Enc::S16, Scale::Tenth, "SS_ADC2_PCB_TEMP", "C", "Internal temperature sensor ADC2"},
    {172, 110, Enc::S16, Scale::Tenth, "SS_DCDC_TEMP", "C", "External temperature sensor on top side of case"},
    {173, 112, Enc::S16, Scale::Tenth, "SS_SIDECASE_TEMP", "C", "External TMP36 sensor on lateral side of case"},
    {174, 114, Enc::S16, Scale::Tenth, "ESE_uC_PCB_TEMP", "C", "TMP36 sensor inside Digital PCB"},
    {175, 116, Enc::S16, Scale::Tenth, "ESE_TAU_TEMP", "C", "Internal TAU Camera temperature"},
    {176, 118, Enc::S16, Scale::Tenth, "MWR_TEMP", "C", "Wheel temperature at TRP"},
    {177, 120, Enc::S16, Scale::Tenth, "MWR_IF_TEMP1", "C", "Wheel interface board temperature at TRP"},
    {178, 122, Enc::S16, Scale::Tenth, "MWM_TEMPERATURE_1", "C", "Motor temperature"},
    {179, 124, Enc::S16, Scale::Tenth, "MWM_TEMPERATURE_2", "C", "PCB temperature (power)"},
    {180, 126, Enc::S16, Scale::Tenth, "MWM_TEMPERATURE_3", "C", "PCB temperature (controller)"},
    {181, 128, Enc::U16, Scale::None, "MPS_HPT01", "kPa", "High Pressure Transducer measures tank pressure"},
    {182, 130, Enc::U16, Scale::None, "MPS_LPT01", "hPa", "Pressure downstream the pressure regulator"},
    {183, 132, Enc::S16, Scale::Tenth, "MPS_PVTT01", "C", "Pressure Vessel Temperature Transducer"},
    {184, 134, Enc::S16, Scale::Tenth, "MM_DC_DC_TEMP", "C", "TMP36 sensor inside Digital PCB"},
    {185, 136, Enc::S16, Scale::Tenth, "MM_DC_DC_TEMP", "C", "TMP36 sensor inside Digital PCB"},
    {186, 138, Enc::S16, Scale::Tenth, "MT_TEMP1", "C", "TMP36 sensor inside Digital PCB"},
    {187, 140, Enc::S16, Scale::Tenth, "MT_TEMP1", "C", "TMP36 sensor inside Digital PCB"},
};

// 49 fields
constexpr FieldSpec kFdirTmtcLayout[] = {
    {188, 20, Enc::U16, Scale::None, "OBD_PLCN_M_TXERR_CNT", "", "CAN/CANopen platform interface main Tx error counter"},
    {189, 22, Enc::U16, Scale::None, "OBD_PLCN_M_RXERR_CNT", "", "OBD_PLCAN_M_RXERR_COUNT"},
    {190, 24, Enc::U16, Scale::None, "OBD_PLCN_R_TXERR_CNT", "", "OBD_PLCAN_R_TXERR_COUNT"},
    {191, 26, Enc::U16, Scale::None, "OBD_PLCN_R_RXERR_CNT", "", "OBD_PLCAN_R_RXERR_COUNT"},
    {192, 28, Enc::U16, Scale::None, "OBD_PYCN_M_TXERR_CNT", "", "OBD_PYCAN_M_TXERR_COUNT"},
    {193, 30, Enc::U16, Scale::None, "OBD_PYCN_M_RXERR_CNT", "", "OBD_PYCAN_M_RXERR_COUNT"},
    {194, 32, Enc::U16, Scale::None, "OBD_PYCN_R_TXERR_CNT", "", "OBD_PYCAN_R_TXERR_COUNT"},
    {195, 34, Enc::U16, Scale::None, "OBD_PYCN_R_RXERR_CNT", "", "OBD_PYCAN_R_RXERR_COUNT"},
    {196, 36, Enc::U32, Scale::None, "OBD_EDAC_ERROR_COUNT", "", "OBD_EDAC_ERROR_COUNT"},
    {197, 40, Enc::U16, Scale::None, "OBD_RS422M_ERR_COUNT", "", "OBD_RS422M_ERR_COUNT"},
    {198, 42, Enc::U16, Scale::None, "OBD_RS422R_ERR_COUNT", "", "OBD_RS422R_ERR_COUNT"},
    {199, 44, Enc::U16, Scale::None, "OBD_ERROR_COUNT", "", "OBD_ERROR_COUNT"},
    {200, 46, Enc::U32, Scale::None, "OBD_HK_ERROR", "", "OBD_HK_ERROR"},
    {201, 50, Enc::U32, Scale::None, "OBD_TC_ERROR_1", "", "OBD_TC_ERROR_1"},
    {202, 54, Enc::U32, Scale::None, "OBD_TC_ERROR_2", "", "OBD_TC_ERROR_2"},
    {203, 58, Enc::U32, Scale::None, "OBD_RS422_STATUS", "", "OBD_RS422_STATUS"},
    {204, 62, Enc::U32, Scale::None, "OBD_RS422_ERROR", "", "OBD_RS422_ERROR"},
    {205, 66, Enc::U32, Scale::None, "OBD_RS485_STATUS", "", "OBD_RS485_STATUS"},
    {206, 70, Enc::U32, Scale::None, "OBD_RS485_ERROR", "", "OBD_RS485_ERROR"},
    {207, 74, Enc::U32, Scale::None, "OBD_ERROR", "", "OBD_ERROR"},
    {208, 78, Enc::U16, Scale::None, "OBD_TEMP_ERROR", "", "OBD_TEMP_ERROR"},
    {209, 80, Enc::U32, Scale::None, "ACS_ERR", "", "ACS_ERR"},
    {210, 84, Enc::F32, Scale::None, "ACS_FDIR_MPS_time_err", "", "ACS_FDIR_MPS_time_err"},
    {211, 88, Enc::U16, Scale::None, "PM_Voltage_Mb", "", "PM_Voltage_Mb"},
    {212, 90, Enc::U8, Scale::None, "PM_SAFE_OP_MODE", "", "PM_SAFE_OPERATING_MODE"},
    {213, 91, Enc::U32, Scale::None, "PM_EQ_PL_STATUS", "", "PM_EQ_PL_STATUS"},
    {214, 95, Enc::U32, Scale::None, "PM_UNDERVOLTAGE_STAT", "", "PM_UNDERVOLTAGE_STATUS"},
    {215, 99, Enc::U8, Scale::None, "TT_TX_STATUS", "", "TT_TX_STATUS"},
    {216, 100, Enc::U8, Scale::None, "TT_TX_STATUS_1", "", "TT_TX_STATUS_1"},
    {217, 101, Enc::U8, Scale::None, "TT_RX_STATUS", "", "TT_RX_STATUS"},
    {218, 102, Enc::U8, Scale::None, "TT_RX_STATUS_1", "", "TT_RX_STATUS_1"},
    {219, 103, Enc::S8, Scale::None, "TT_RX_RSSI", "", "TT_RX_RSSI"},
    {220, 104, Enc::U16, Scale::None, "TT_ERROR", "", "TT_ERROR"},
    {221, 106, Enc::S16, Scale::Tenth, "TT_TEMP_1", "", "TT_TEMP_1"},
    {222, 108, Enc::S16, Scale::Tenth, "TT_TEMP_2", "", "TT_TEMP_2"},
    {223, 110, Enc::U8, Scale::Sixteenth, "TT_RX_AFC", "", "TT_RX_AFC"},
    {224, 111, Enc::U32, Scale::None, "PLATFORM_FDIR", "", "PLATFORM_FDIR"},
    {225, 115, Enc::U8, Scale::None, "TT_TX_STATUS", "", "TT_TX_STATUS"},
    {226, 116, Enc::U8, Scale::None, "TT_TX_STATUS_1", "", "TT_TX_STATUS_1"},
    {227, 117, Enc::U8, Scale::None, "TT_RX_STATUS", "", "TT_RX_STATUS"},
    {228, 118, Enc::U8, Scale::None, "TT_RX_STATUS_1", "", "TT_RX_STATUS_1"},
    {229, 119, Enc::S8, Scale::None, "TT_RX_RSSI", "", "TT_RX_RSSI"},
    {230, 120, Enc::U16, Scale::None, "TT_ERROR", "", "TT_ERROR"},
    {231, 122, Enc::S16, Scale::Tenth, "TT_TEMP_1", "", "TT_TEMP_1"},
    {232, 124, Enc::S16, Scale::Tenth, "TT_TEMP_2", "", "TT_TEMP_2"},
    {233, 126, Enc::S8, Scale::Sixteenth, "TT_RX_AFC", "", "TT_RX_AFC"},
    {234, 127, Enc::U32, Scale::None, "PLATFORM_FDIR", "", "PLATFORM_FDIR"},
    {235, 131, Enc::U32, Scale::None, "PLATFORM_FDIR", "", "PLATFORM_FDIR"},
    {236, 135, Enc::U32, Scale::None, "PLATFORM_FDIR", "", "PLATFORM_FDIR"},
};
// Entries are in type-number order, not slot order: OBDH holds slots 0 to 38 but stands third,
// because its type number is 3. The ranges are 0–38, 39–84, 86–144, 145–187 and 188–236, so slot
// 85 belongs to no type. The type bytes 3 to 7 are the only values frameTypeOfTypeByte accepts.
// Each layout array converts to the span in the last member, and that span points into the static
// array.
constexpr FrameTypeInfo kFrameTypes[kTypeCount] = {
    {FrameType::General, 3, {39, 84}, "General", "type 1 (General)", kGeneralLayout},
    {FrameType::Power, 4, {86, 144}, "Power", "type 2 (Power)", kPowerLayout},
    {FrameType::Obdh, 5, {0, 38}, "OBDH", "type 3 (OBDH)", kObdhLayout},
    {FrameType::Aocs, 6, {145, 187}, "AOCS", "type 4 (AOCS and sensor/actuator)", kAocsLayout},
    {FrameType::FdirTmtc, 7, {188, 236}, "FDIR/TMTC", "type 5 (FDIR and TMTC)", kFdirTmtcLayout},
};

// Each entry stands at its number, holds exactly its slots and the fields of
// its layout lie within them.
constexpr bool frameTypesAreConsistent() {
    // The loop runs inside a constexpr function called from static_assert. A table that breaks any
    // rule below therefore stops the build instead of misbehaving at run time.
    for (int i = 0; i < kTypeCount; ++i) {
        const FrameTypeInfo& t = kFrameTypes[i];
        // Entry i must carry type number i + 1. That is the order frameTypes() promises, and it is
        // the position frameTypeInfo reads through typeIndex.
        if (typeNumber(t.type) != i + 1) return false;
        // The layout must have exactly one entry per slot of its range. For example, General's
        // range {39, 84} requires 84 - 39 + 1 = 46 entries, and Power's {86, 144} requires 59.
        // Adding a field without widening the range, or the reverse, fails here.
        if (t.layout.size() != static_cast<std::size_t>(t.range.last - t.range.first + 1)) return false;
        // Every field's slot must lie within its own type's range. A field with a stray slot would
        // otherwise be filed under another type's slot in SlotTable.
        for (const FieldSpec& f : t.layout)
            if (f.slot < t.range.first || f.slot > t.range.last) return false;
    }
    // All five entries passed every check.
    return true;
}
// Because frameTypesAreConsistent is constexpr and uses only constexpr data, the check costs
// nothing at run time. Any edit to the layouts or to kFrameTypes is checked on every build.
static_assert(frameTypesAreConsistent());

// Maps a slot number straight to its FieldSpec, so a slot lookup needs no search through the
// layouts. The pointers refer into the namespace-scope constexpr arrays, which live for the whole
// program, so the table can hand them out freely.
struct SlotTable {
    // Value-initialized with {}, so every element starts as nullptr. Slots no layout fills, such
    // as 85, keep that value, and fieldOfSlot reports them as having no field.
    std::array<const FieldSpec*, kSlotCount> bySlot{};
    // Walks every type and every field in table order and files each field under its slot number.
    // Fields of one type are written in their layout order.
    SlotTable() {
        // The index is the field's slot cast to size_t. For example, the Power field with slot 98
        // lands at bySlot[98].
        for (const FrameTypeInfo& type : kFrameTypes)
            for (const FieldSpec& f : type.layout) bySlot[static_cast<std::size_t>(f.slot)] = &f;
    }
};

// Built as a function-local static, so the table is filled on the first slot lookup rather than
// during static initialization. The language guarantees a single initialization even when the
// first calls come from several threads. Later calls return the same object.
const SlotTable& slotTable() {
    // Constructed once; every later call skips the constructor.
    static const SlotTable table;
    return table;
}

}  // namespace

// A span over all five entries in type-number order, as the static_assert guarantees. It refers to
// the static table, so callers may keep it for the life of the program.
std::span<const FrameTypeInfo> frameTypes() { return kFrameTypes; }

// A direct index with typeIndex(type) into the table, with no search. The reference stays valid
// for the life of the program.
const FrameTypeInfo& frameTypeInfo(FrameType type) { return kFrameTypes[typeIndex(type)]; }

// Matches the byte a frame carries against each entry's typeByte. For example, 5 yields the OBDH
// entry and 2 yields nullptr. A linear scan suffices because there are only five entries.
const FrameTypeInfo* frameTypeOfTypeByte(std::uint8_t typeByte) {
    // The first entry whose type byte matches wins; each entry's type byte differs in the table as
    // written.
    for (const FrameTypeInfo& t : kFrameTypes)
        if (t.typeByte == typeByte) return &t;
    // A byte that names no type, such as 0 or 8, yields nullptr. Callers must check for it before
    // dereferencing.
    return nullptr;
}

// The layout in slot order, taken from the type's entry. Its size equals the type's range length,
// as checked at compile time. For example, FdirTmtc gives 236 - 188 + 1 = 49 fields.
std::span<const FieldSpec> frameLayout(FrameType type) { return frameTypeInfo(type).layout; }

// Rejects negative slots and slots at or past kSlotCount before indexing, because bySlot has
// exactly kSlotCount elements. For example, -1 returns nullptr.
const FieldSpec* fieldOfSlot(SlotIndex slot) {
    // Both ends are checked: SlotIndex is signed, so a negative value cast to size_t would
    // otherwise become a huge index.
    if (slot < 0 || slot >= kSlotCount) return nullptr;
    // An in-range slot that no layout covers (85) still yields nullptr, because SlotTable left its
    // element empty.
    return slotTable().bySlot[static_cast<std::size_t>(slot)];
}

// The name, or an empty view when the slot has no field. For example, slot 0 gives "OBD_MODE" and
// slot 85 gives "". The view points into static data and never dangles.
std::string_view slotName(SlotIndex slot) {
    // Out-of-range slots and uncovered slots both come back as nullptr here, so all three
    // accessors handle them the same way.
    const FieldSpec* f = fieldOfSlot(slot);
    // An empty view on nullptr means callers get text in every case and need not check for a field
    // first.
    return f ? f->name : std::string_view{};
}

// The unit text. For example, slot 98 gives "C" and slot 92 gives "mA". Slot 0 gives "" because
// that field has no unit, and slot 85 gives "" because there is no field, so an empty result alone
// does not tell the two cases apart.
std::string_view slotUnit(SlotIndex slot) {
    // The same lookup as slotName, so the same slots yield nothing.
    const FieldSpec* f = fieldOfSlot(slot);
    // Falls back to an empty view when there is no field, as the other two accessors do.
    return f ? f->unit : std::string_view{};
}

// The tool tip text of the slot's field, or an empty view for a slot without one. For example,
// slot 13 gives "Seconds past OBDH activation".
std::string_view slotDescription(SlotIndex slot) {
    // The same lookup and range handling as the other two text accessors.
    const FieldSpec* f = fieldOfSlot(slot);
    // Empty view for slot 85 and for any slot outside 0 to kSlotCount - 1.
    return f ? f->description : std::string_view{};
}

// The type's heading as used by the report and messages. For example, FrameType::Aocs gives "type
// 4 (AOCS and sensor/actuator)".
std::string_view typeHeading(FrameType type) { return frameTypeInfo(type).heading; }

// The type's tab caption. For example, FrameType::FdirTmtc gives "FDIR/TMTC". This is the shorter
// of an entry's two texts.
std::string_view typeTabCaption(FrameType type) { return frameTypeInfo(type).tabCaption; }

}  // namespace orvek
