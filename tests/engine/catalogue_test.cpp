// The five frame layouts and their catalogue texts, checked against the
// layout tables of the frame format (slot|offset|encoding and scale|name|unit|
// description|), and the structure every layout must have.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/catalogue.h"

namespace orvek {
namespace {

// Each line holds slot|offset|encoding|name|unit|description| and ends with a bar; an empty unit
// is two bars in a row. The raw string begins and ends with a newline, so its first and last lines
// are empty and skipped by expectedRows. Slot 85 has no line, so the 236 lines cover slots 0 to
// 236. An encoding is a base type, optionally followed by the scale suffix *0.1, *0.01 or /16 that
// encodingText produces. Names, units and descriptions are compared letter for letter, including
// trailing spaces such as in "main error Counter ".
const char* const kLayoutTable = R"TABLE(
0|20|u8|OBD_MODE||Current OBDH platform mode|
1|21|u8|OBD_OLD_MODE||Previous OBDH platform mode|
2|22|u8|OBD_ACTIVE_TASK||OBDH task currently executing|
3|23|u32|OBD_EQUIPMENT_STATUS||ON/OFF status of equipment/payload|
4|27|u32|OBD_EQUIPMENT_HEALTH||Equipment health (1 healthy, 0 faulty)|
5|31|u32|OBD_CPU_ERROR||CPU fault errors, defined bit per bit|
6|35|u32|OBD_CAN_STATUS||CAN status defined bit per bit|
7|39|u32|OBD_PLCAN_M_ERROR||CAN/CANopen platform main interface errors|
8|43|u32|OBD_PLCAN_R_ERROR||CAN/CANopen platform redundant interface errors|
9|47|u32|OBD_PYCAN_M_ERROR||CAN/CANopen payload main interface errors|
10|51|u32|OBD_PYCAN_R_ERROR||CAN/CANopen payload redundant interface errors|
11|55|u32|OBD_CAN_TIMEOUT_ERR||CAN/CANopen interface timeout error|
12|59|u32|OBD_HK_STATUS||HK data request status|
13|63|u64|OBD_POWER_TIME|s|Seconds past OBDH activation|
14|71|u64|OBD_MODE_TRANSITION|s|Second past last mode transition|
15|79|u8|OBD_WD_RESET_COUNT||Number of watchdog resets|
16|80|s8*0.1|OBD_TEMP1_PDU1|C|Temperature sensor 1|
17|82|s8*0.1|OBD_TEMP2_BAT1|C|Temperature sensor 2|
18|84|s8*0.1|OBD_TEMP3_PMB|C|Temperature sensor 3|
19|86|s8*0.1|OBD_TEMP4_HPA2|C|Temperature sensor 4|
20|88|s8*0.1|OBD_TEMP8_HPA1|C|Temperature sensor 5|
21|90|s8*0.1|OBD_TEMP10_TNK|C|Temperature sensor 6|
22|92|s8*0.1|OBD_TEMP11_BAT2|C|Temperature sensor 7|
23|94|s8*0.1|OBD_TEMP12_MWM|C|Temperature sensor 8|
24|96|s8*0.1|OBD_TEMP13_MWR|C|Temperature sensor 9|
25|98|s8*0.1|OBD_TEMP14_MMM|C|Temperature sensor 10|
26|100|s8*0.1|OBD_TEMP15_MMR|C|Temperature sensor 11|
27|102|u16|OBD_RS422M_ERR_COUNT||TMTC USART interface main error counter|
28|104|u16|OBD_RS422R_ERR_COUNT||TMTC USART interface redundant error counter|
29|106|u32|OBD_HK_ERROR||HK data request error|
30|110|u32|OBD_RS422_STATUS||TMTC USART status defined bit per bit|
31|114|u32|OBD_RS422_ERROR||TMTC USART interface errors, defined bit per bit|
32|118|u32|OBD_RS485_STATUS||MWM USART interface status|
33|122|u32|OBD_RS485_ERROR||MWM USART interface errors, defined bit per bit|
34|126|u32|OBD_STATUS||OBDH status|
35|130|u32|OBD_ERROR||OBDH internal error|
36|134|u16|OBD_TEMP_ERROR||OBDH temperatures error|
37|136|u32|OBD_ERROR||OBDH internal error|
38|140|u16|OBD_TEMP_ERROR||OBDH temperatures error|
39|20|u8|OBD_MODE||Current OBDH platform mode|
40|21|u8|OBD_ACTIVE_TASK||OBDH task currently executing|
41|22|u32|OBD_EQUIPMENT_STATUS||ON/OFF status of equipment/payload|
42|26|u32|OBD_CPU_ERROR||CPU fault errors, defined bit per bit|
43|30|u32|OBD_CAN_TIMEOUT_ERR||CAN/CANopen interface timeout error|
44|34|u8|OBD_WD_RESET_COUNT||Number of watchdog resets|
45|35|u16|OBD_RS422M_ERR_COUNT||TMTC USART interface main error Counter |
46|37|u16|OBD_RS422R_ERR_COUNT||TMTC USART interface redundant error Counter |
47|39|u16|OBD_ERROR_COUNT||OBDH internal error counter|
48|41|u32|OBD_TC_ERROR_1||Internal telecommand routing TC error|
49|45|u32|OBD_TC_ERROR_2||Internal telecommand routing TC error|
50|49|u32|OBD_RS422_STATUS||TMTC USART status defined bit per bit|
51|53|u32|OBD_RS422_ERROR||TMTC USART interface errors, defined bit per bit|
52|57|u32|OBD_RS485_STATUS||MWM USART interface status|
53|61|u32|OBD_RS485_ERROR||MWM USART interface errors, defined bit per bit|
54|65|u32|OBD_STATUS||OBDH status|
55|69|u8|ACS_STATE||AOCS mode of the state machine|
56|70|f32|ACS_OMEGA_P|deg/s|Roll angular velocity|
57|74|f32|ACS_OMEGA_Q|deg/s|Pitch angular velocity|
58|78|f32|ACS_OMEGA_R|deg/s|Yaw angular velocity|
59|82|s16|PM_Current_Bp1|mA|Current of the battery pack 1|
60|84|s16|PM_Current_Bp2|mA|Current of the battery pack 2|
61|86|s16|PM_Current_Bp3|mA|Current of the battery pack 3|
62|88|s16|PM_Current_Bp4|mA|Current of the battery pack 4|
63|90|s16|PM_Current_Bp5|mA|Current of the battery pack 5|
64|92|s16|PM_Current_Bp6|mA|Current of the battery pack 6|
65|94|u16|PM_Voltage_Mb|mV|Voltage of the Main Bus|
66|96|u8|PM_SAFE_OP_MODE||Operating mode of the power system|
67|97|u32|PM_ERROR_1||Defined bit-per-bit (x- active PMU)|
68|101|u8|TT_TX_STATUS||TMTC Main Transmitter STATUS condition |
69|102|s16|TT_ERROR||TTM error condition defined bit-per-bit|
70|104|u32|PLATFORM_FDIR||TTM FDIR platform status|
71|108|u8|TT_TX_STATUS||TMTC Redundant Transmitter STATUS condition |
72|109|u16|TT_ERROR||TTR error condition defined bit-per-bit|
73|111|u32|PLATFORM_FDIR||TTR FDIR platform status|
74|115|u32|SS_ERROR_1||SSM Error matrix defined bit-per-bit|
75|119|u32|SS_ERROR_1||SSM Error matrix defined bit-per-bit|
76|123|u16|ESE_ERROR||ESE Fail matrix defined bit-per-bit below|
77|125|u16|MWR_ERROR||Wheel driver fault condition|
78|127|u8|MWM_STATUS||Status of reaction wheel|
79|128|u16|MM_ERROR||MMM Fail code defined bit-per-bit|
80|130|u16|MM_ERROR||MMR Fail code defined bit-per-bit|
81|132|u16|MT_ERROR||MTM Fail code defined bit-per-bit|
82|134|u16|MT_ERROR||MTR Fail code defined bit-per-bit|
83|136|u8|TT_TX_STATUS||TMTC Redundant Transmitter STATUS condition |
84|137|u16|TT_ERROR||TTR error condition defined bit-per-bit|
86|20|u16|PM_VOLT_SP1_STR_1_2|mV|Voltage of a single string of the solar panel 1|
87|22|u16|PM_VOLT_SP1_STR_3_4|mV|Voltage of a single string of the solar panel 1|
88|24|u16|PM_VOLT_SP2_STR_1_2|mV|Voltage of a single string of the solar panel 1|
89|26|u16|PM_VOLT_SP2_STR_3_4|mV|Voltage of a single string of the solar panel 1|
90|28|u16|PM_VOLT_SP3_STR_1_2|mV|Voltage of a single string of the solar panel 2|
91|30|u16|PM_VOLT_SP3_STR_3_4|mV|Voltage of a single string of the solar panel 2|
92|32|u16|PM_Shunt_section_1|mA|Current of shunt section 1|
93|34|u16|PM_Shunt_section_2|mA|Current of shunt section 2|
94|36|u16|PM_Shunt_section_3|mA|Current of shunt section 3|
95|38|u16|PM_Shunt_section_4|mA|Current of shunt section 4|
96|40|u16|PM_Shunt_section_5|mA|Current of shunt section 5|
97|42|u16|PM_Shunt_section_6|mA|Current of shunt section 6|
98|44|s16*0.1|PM_Temp_Sp1_Sens_1|C|Temperature of the solar panel 1|
99|46|s16*0.1|PM_Temp_Sp2_Sens_1|C|Temperature of the solar panel 2|
100|48|s16*0.1|PM_Temp_Sp3_Sens_1|C|Temperature of the solar panel 3|
101|50|s16|PM_Current_Bp1|mA|Current of the battery pack 1|
102|52|s16|PM_Current_Bp2|mA|Current of the battery pack 2|
103|54|s16|PM_Current_Bp3|mA|Current of the battery pack 3|
104|56|s16|PM_Current_Bp4|mA|Current of the battery pack 4|
105|58|s16|PM_Current_Bp5|mA|Current of the battery pack 5|
106|60|s16|PM_Current_Bp6|mA|Current of the battery pack 6|
107|62|s16*0.01|PM_Temp_Bp1_Sens_1|C|Temperature of the battery pack 1|
108|64|s16*0.01|PM_Temp_Bp2_Sens_1|C|Temperature of the battery pack 2|
109|66|s16*0.01|PM_Temp_Bp3_Sens_1|C|Temperature of the battery pack 3|
110|68|s16*0.01|PM_Temp_Bp4_Sens_1|C|Temperature of the battery pack 4|
111|70|s16*0.01|PM_Temp_Bp5_Sens_1|C|Temperature of the battery pack 5|
112|72|s16*0.01|PM_Temp_Bp6_Sens_1|C|Temperature of the battery pack 6|
113|74|u16|PM_Voltage_Mb|mV|Voltage of the Main Bus|
114|76|u8|PM_SAFE_OP_MODE||Operating mode of the power system|
115|77|u8|PM_PDU_CONTROL||PDU Control|
116|78|u16*0.1|PM_TEMP1|C|Temperature of the power board - Sensor 1|
117|80|u16*0.1|PM_TEMP2|C|Temperature of the power board - Sensor 2|
118|82|u16|PM_OBDH_MAIN_CURRENT|mA|Current drawn by OBDH main|
119|84|u16|PM_RX_MAIN_CURRENT|mA|Current drawn by the main RX|
120|86|u16|PM_TX_MAIN_CURRENT|mA|Current drawn by the main TX|
121|88|u16|PM_SS_MAIN_CURRENT|mA|Current drawn by the main Sun Sensor|
122|90|u16|PM_MM_MAIN_CURRENT|mA|Current drawn by the main magnetometer|
123|92|u16|PM_MW_MAIN_CURRENT|mA|Current drawn by the main Momentum Wheel|
124|94|u16|PM_MT_MAIN_CURRENT|mA|Current drawn by the main Magneto Torquer|
125|96|u16|PM_MPS_CURRENT|mA|Current drawn by MPS|
126|98|u16|PM_TRITEL_CURRENT|mA|Current drawn by TRITEL|
127|100|u16|PM_HSTX_CURRENT|mA|Current drawn by HSTX|
128|102|u16|PM_GPS_CURRENT|mA|Current drawn by GPS|
129|104|u16|PM_MPS_VALVE_M_CURR|mA|Current drawn by the MPS Start Valve main|
130|106|u16|PM_DOM_1_CURRENT|mA|Current drawn by the DOM actuator 1|
131|108|u16|PM_OBDH_RED_CURRENT|mA|Current drawn by OBDH redundant|
132|110|u16|PM_RX_RED_CURRENT|mA|Current drawn by the redundant RX|
133|112|u16|PM_TX_RED_CURRENT|mA|Current drawn by the redundant TX|
134|114|u16|PM_SS_RED_CURRENT|mA|Current drawn by the redundant Sun Sensor|
135|116|u16|PM_MM_RED_CURRENT|mA|Current drawn by the redundant magnetometer |
136|118|u16|PM_MW_RED_CURRENT|mA|Current drawn by the redundant Momentum Wheel |
137|120|u16|PM_MT_RED_CURRENT|mA|Current drawn by the redundant Magneto Torquer |
138|122|u16|PM_ES_CURRENT|mA|Current drawn by ES|
139|124|u16|PM_uCAM|mA|Current drawn by uCAM|
140|126|u16|PM_AMSAT_CURRENT|mA|Current drawn by the AMSAT payload|
141|128|u16|PM_LMP_CURRENT|mA|Current drawn by LMP|
142|130|u32|PM_EQ_PL_STATUS||ON-OFF equipment status (1-ON, 0-OFF)|
143|134|u32|PM_ERROR_1||Defined bit-per-bit|
144|138|u32|PM_ERROR_2||Defined bit-per-bit|
145|20|u8|ACS_STATE||AOCS mode of the state machine|
146|21|u8|ACS_SUN_MODE||ACS sun-eclipse evaluation mode|
147|22|u32|ACS_ERR||AOCS Error table|
148|26|f32|ACS_ATTITUDE_Q1||First component of AOCS quaternion vector|
149|30|f32|ACS_ATTITUDE_Q2||Second component of AOCS quaternion vector|
150|34|f32|ACS_ATTITUDE_Q3||Third component of AOCS quaternion vector|
151|38|f32|ACS_ATTITUDE_Q4||Scalar component of AOCS quaternion vector|
152|42|f32|ACS_OMEGA_P|deg/s|Roll angular velocity|
153|46|f32|ACS_OMEGA_Q|deg/s|Pitch angular velocity|
154|50|f32|ACS_OMEGA_R|deg/s|Yaw angular velocity|
155|54|f32|ACS_ORBIT_x|km|SGP4 x component|
156|58|f32|ACS_ORBIT_y|km|SGP4 y component|
157|62|f32|ACS_ORBIT_z|km|SGP4 z component|
158|66|f32|ACS_ORBIT_Vx|km/s|SGP4 Vx component|
159|70|f32|ACS_ORBIT_Vy|km/s|SGP4 Vy component|
160|74|f32|ACS_ORBIT_Vz|km/s|SGP4 Vz component|
161|78|u64|ACS_STATE_TRANSITION||Seconds past from the last transition|
162|86|f32|ACS_FDIR_MPS_time_err|s|If a maneuver is aborted the variable returns the time|
163|90|u32|PM_SPIN_RATE|s|Spin rate calculated by PMM through Coarse Sun Sensors |
164|94|s16*0.1|SSM_uC_PCB_TEMP|C|TMP36 sensor inside Digital PCB|
165|96|s16*0.1|SS_ADC1_PCB_TEMP|C|Internal temperature sensor ADC1|
166|98|s16*0.1|SS_ADC2_PCB_TEMP|C|Internal temperature sensor ADC2|
167|100|s16*0.1|SSM_TOPCASE_TEMP|C|External TMP36 sensor on top side of case|
168|102|s16*0.1|SSM_SIDECASE_TEMP|C|External TMP36 sensor on lateral side of case|
169|104|s16*0.1|SSR_uC_PCB_TEMP|C|TMP36 sensor inside Digital PCB|
170|106|s16*0.1|SS_ADC1_PCB_TEMP|C|Internal temperature sensor ADC1|
171|108|s16*0.1|SS_ADC2_PCB_TEMP|C|Internal temperature sensor ADC2|
172|110|s16*0.1|SS_DCDC_TEMP|C|External temperature sensor on top side of case|
173|112|s16*0.1|SS_SIDECASE_TEMP|C|External TMP36 sensor on lateral side of case|
174|114|s16*0.1|ESE_uC_PCB_TEMP|C|TMP36 sensor inside Digital PCB|
175|116|s16*0.1|ESE_TAU_TEMP|C|Internal TAU Camera temperature|
176|118|s16*0.1|MWR_TEMP|C|Wheel temperature at TRP|
177|120|s16*0.1|MWR_IF_TEMP1|C|Wheel interface board temperature at TRP|
178|122|s16*0.1|MWM_TEMPERATURE_1|C|Motor temperature|
179|124|s16*0.1|MWM_TEMPERATURE_2|C|PCB temperature (power)|
180|126|s16*0.1|MWM_TEMPERATURE_3|C|PCB temperature (controller)|
181|128|u16|MPS_HPT01|kPa|High Pressure Transducer measures tank pressure|
182|130|u16|MPS_LPT01|hPa|Pressure downstream the pressure regulator|
183|132|s16*0.1|MPS_PVTT01|C|Pressure Vessel Temperature Transducer|
184|134|s16*0.1|MM_DC_DC_TEMP|C|TMP36 sensor inside Digital PCB|
185|136|s16*0.1|MM_DC_DC_TEMP|C|TMP36 sensor inside Digital PCB|
186|138|s16*0.1|MT_TEMP1|C|TMP36 sensor inside Digital PCB|
187|140|s16*0.1|MT_TEMP1|C|TMP36 sensor inside Digital PCB|
188|20|u16|OBD_PLCN_M_TXERR_CNT||CAN/CANopen platform interface main Tx error counter|
189|22|u16|OBD_PLCN_M_RXERR_CNT||OBD_PLCAN_M_RXERR_COUNT|
190|24|u16|OBD_PLCN_R_TXERR_CNT||OBD_PLCAN_R_TXERR_COUNT|
191|26|u16|OBD_PLCN_R_RXERR_CNT||OBD_PLCAN_R_RXERR_COUNT|
192|28|u16|OBD_PYCN_M_TXERR_CNT||OBD_PYCAN_M_TXERR_COUNT|
193|30|u16|OBD_PYCN_M_RXERR_CNT||OBD_PYCAN_M_RXERR_COUNT|
194|32|u16|OBD_PYCN_R_TXERR_CNT||OBD_PYCAN_R_TXERR_COUNT|
195|34|u16|OBD_PYCN_R_RXERR_CNT||OBD_PYCAN_R_RXERR_COUNT|
196|36|u32|OBD_EDAC_ERROR_COUNT||OBD_EDAC_ERROR_COUNT|
197|40|u16|OBD_RS422M_ERR_COUNT||OBD_RS422M_ERR_COUNT|
198|42|u16|OBD_RS422R_ERR_COUNT||OBD_RS422R_ERR_COUNT|
199|44|u16|OBD_ERROR_COUNT||OBD_ERROR_COUNT|
200|46|u32|OBD_HK_ERROR||OBD_HK_ERROR|
201|50|u32|OBD_TC_ERROR_1||OBD_TC_ERROR_1|
202|54|u32|OBD_TC_ERROR_2||OBD_TC_ERROR_2|
203|58|u32|OBD_RS422_STATUS||OBD_RS422_STATUS|
204|62|u32|OBD_RS422_ERROR||OBD_RS422_ERROR|
205|66|u32|OBD_RS485_STATUS||OBD_RS485_STATUS|
206|70|u32|OBD_RS485_ERROR||OBD_RS485_ERROR|
207|74|u32|OBD_ERROR||OBD_ERROR|
208|78|u16|OBD_TEMP_ERROR||OBD_TEMP_ERROR|
209|80|u32|ACS_ERR||ACS_ERR|
210|84|f32|ACS_FDIR_MPS_time_err||ACS_FDIR_MPS_time_err|
211|88|u16|PM_Voltage_Mb||PM_Voltage_Mb|
212|90|u8|PM_SAFE_OP_MODE||PM_SAFE_OPERATING_MODE|
213|91|u32|PM_EQ_PL_STATUS||PM_EQ_PL_STATUS|
214|95|u32|PM_UNDERVOLTAGE_STAT||PM_UNDERVOLTAGE_STATUS|
215|99|u8|TT_TX_STATUS||TT_TX_STATUS|
216|100|u8|TT_TX_STATUS_1||TT_TX_STATUS_1|
217|101|u8|TT_RX_STATUS||TT_RX_STATUS|
218|102|u8|TT_RX_STATUS_1||TT_RX_STATUS_1|
219|103|s8|TT_RX_RSSI||TT_RX_RSSI|
220|104|u16|TT_ERROR||TT_ERROR|
221|106|s16*0.1|TT_TEMP_1||TT_TEMP_1|
222|108|s16*0.1|TT_TEMP_2||TT_TEMP_2|
223|110|u8/16|TT_RX_AFC||TT_RX_AFC|
224|111|u32|PLATFORM_FDIR||PLATFORM_FDIR|
225|115|u8|TT_TX_STATUS||TT_TX_STATUS|
226|116|u8|TT_TX_STATUS_1||TT_TX_STATUS_1|
227|117|u8|TT_RX_STATUS||TT_RX_STATUS|
228|118|u8|TT_RX_STATUS_1||TT_RX_STATUS_1|
229|119|s8|TT_RX_RSSI||TT_RX_RSSI|
230|120|u16|TT_ERROR||TT_ERROR|
231|122|s16*0.1|TT_TEMP_1||TT_TEMP_1|
232|124|s16*0.1|TT_TEMP_2||TT_TEMP_2|
233|126|s8/16|TT_RX_AFC||TT_RX_AFC|
234|127|u32|PLATFORM_FDIR||PLATFORM_FDIR|
235|131|u32|PLATFORM_FDIR||PLATFORM_FDIR|
236|135|u32|PLATFORM_FDIR||PLATFORM_FDIR|
)TABLE";

// One parsed table line. The slot is kept both here and as the key of the map that expectedRows
// returns.
struct Row {
    int slot = 0, offset = 0;
    std::string encoding, name, unit, description;
};

// Each '|' closes the part built so far, and any text after the last bar is dropped. So
// "0|20|u8|OBD_MODE||Current OBDH platform mode|" gives exactly six parts, with the unit as "". A
// line that lacks its closing bar gives only five parts and is rejected by expectedRows.
std::vector<std::string> splitBars(const std::string& line) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : line) {
        if (c == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

// Rows are keyed by slot, so a second line with the same slot would replace the first. The size
// check of 236 in LayoutsMatchTheFrameFormatTables would then catch it. std::stoi throws if a slot
// or offset is not a number.
std::map<int, Row> expectedRows() {
    std::map<int, Row> rows;
    std::istringstream in(kLayoutTable);
    std::string line;
    while (std::getline(in, line)) {
        // Only the empty first and last lines of the raw string reach this.
        if (line.empty()) continue;
        const auto p = splitBars(line);
        // A malformed line is reported without stopping, so the remaining lines are still parsed
        // and checked.
        if (p.size() != 6) {
            ADD_FAILURE() << "bad table line " << line;
            continue;
        }
        // Aggregate order is slot, offset, encoding, name, unit, description, the same order as
        // the table columns.
        rows[std::stoi(p[0])] = Row{std::stoi(p[0]), std::stoi(p[1]), p[2], p[3], p[4], p[5]};
    }
    return rows;
}

// Turns a field's encoding and scale back into the table's text, so the two can be compared as
// strings. For example, a signed 16-bit field with Scale::Tenth becomes "s16*0.1".
std::string encodingText(const FieldSpec& f) {
    // Indexed by the numeric value of the encoding enumerator, so this order must follow the
    // enumerators' order.
    static const char* const names[] = {"u8", "s8", "u16", "s16", "u32", "u64", "f32"};
    std::string s = names[static_cast<int>(f.encoding)];
    // Only Scale::None adds nothing. A u8 with Scale::Sixteenth gives "u8/16", as slot 223
    // expects.
    switch (f.scale) {
        case Scale::None: break;
        case Scale::Tenth: s += "*0.1"; break;
        case Scale::Hundredth: s += "*0.01"; break;
        case Scale::Sixteenth: s += "/16"; break;
    }
    return s;
}

// Every field of every layout must find its row by slot and agree on all five columns. typeOfSlot
// must map the slot back to the layout that holds it. fieldOfSlot must return the address of the
// very entry in that layout, so frameLayout has to yield references into the same stored entries
// that fieldOfSlot points at.
TEST(Catalogue, LayoutsMatchTheFrameFormatTables) {
    const auto rows = expectedRows();
    // 237 slot numbers from 0 to 236, less the missing slot 85.
    ASSERT_EQ(rows.size(), 236u);
    std::set<int> seen;
    for (const FrameType type : kAllFrameTypes) {
        for (const FieldSpec& f : frameLayout(type)) {
            SCOPED_TRACE("slot " + std::to_string(f.slot));
            seen.insert(f.slot);
            const auto it = rows.find(f.slot);
            // ASSERT ends the test at the first slot without a row. SCOPED_TRACE names that slot
            // in the failure.
            ASSERT_NE(it, rows.end());
            const Row& r = it->second;
            EXPECT_EQ(f.offset, r.offset);
            EXPECT_EQ(encodingText(f), r.encoding);
            EXPECT_EQ(f.name, r.name);
            EXPECT_EQ(f.unit, r.unit);
            EXPECT_EQ(f.description, r.description);
            EXPECT_EQ(typeOfSlot(f.slot), type);
            // The per-slot look-ups give the same entry and texts.
            EXPECT_EQ(fieldOfSlot(f.slot), &f);
            EXPECT_EQ(slotName(f.slot), r.name);
            EXPECT_EQ(slotUnit(f.slot), r.unit);
            EXPECT_EQ(slotDescription(f.slot), r.description);
        }
    }
    // Every seen slot was found in the rows. A count of 236 therefore means the layouts together
    // use every table row, and no slot appears in two layouts' worth of rows.
    EXPECT_EQ(seen.size(), 236u);
    // kUnusedSlot must belong to no layout.
    EXPECT_EQ(seen.count(kUnusedSlot), 0u);
}

TEST(Catalogue, SlotWithoutTypeHasNoField) {
    // The unused slot, one below zero, one past the last slot 236, and a far value. All must give
    // no field and no type instead of failing.
    for (int slot : {kUnusedSlot, -1, 237, 1000}) {
        EXPECT_EQ(fieldOfSlot(slot), nullptr) << slot;
        EXPECT_EQ(typeOfSlot(slot), std::nullopt) << slot;
    }
    // Text look-ups for the unused slot give empty strings rather than an error.
    EXPECT_EQ(slotName(kUnusedSlot), "");
    EXPECT_EQ(slotUnit(kUnusedSlot), "");
    EXPECT_EQ(slotDescription(kUnusedSlot), "");
}

// Each layout covers its slot range in ascending order, starts at index 20
// and reads its bytes without gap or overlap up to its last index; only the
// OBDH layout leaves the odd bytes between its one-byte temperatures unread.
TEST(Catalogue, LayoutsCoverTheirSlotsAndBytesWithoutGapOrOverlap) {
    // lastIndex is the highest byte a layout reads. For General, slot 84 is a u16 at 137, so the
    // last byte is 138. For Power, slot 144 is a u32 at 138, so it is 141. For FdirTmtc, slot 236
    // is a u32 at 135, so it is 138. For OBDH, the s8 temperatures sit at even offsets 80 to 100,
    // which leaves the 11 odd bytes 81 to 101 unread.
    const struct {
        FrameType type;
        int firstSlot, lastSlot, lastIndex;
        std::set<int> unread;
    } cases[] = {
        {FrameType::General, 39, 84, 138, {}},
        {FrameType::Power, 86, 144, 141, {}},
        {FrameType::Obdh, 0, 38, 141, {81, 83, 85, 87, 89, 91, 93, 95, 97, 99, 101}},
        {FrameType::Aocs, 145, 187, 141, {}},
        {FrameType::FdirTmtc, 188, 236, 138, {}},
    };
    for (const auto& c : cases) {
        // typeNumber gives the 1 to 5 number used in the trace, e.g. 3 for Obdh.
        SCOPED_TRACE("type " + std::to_string(typeNumber(c.type)));
        const auto layout = frameLayout(c.type);
        EXPECT_EQ(slotRange(c.type).first, c.firstSlot);
        EXPECT_EQ(slotRange(c.type).last, c.lastSlot);
        // The layout must hold exactly one field per slot in its range. Together with the check
        // below that slots rise by one, this rules out both missing and extra slots.
        ASSERT_EQ(static_cast<int>(layout.size()), c.lastSlot - c.firstSlot + 1);
        // Filled field by field. A byte already present when a later field reaches it means two
        // fields overlap.
        std::map<int, int> readers;  // byte index -> slot reading it
        int expectedSlot = c.firstSlot;
        for (const FieldSpec& f : layout) {
            EXPECT_EQ(f.slot, expectedSlot++);
            // fieldWidth gives the byte count of the encoding. A u32 at offset 23 marks bytes 23
            // to 26.
            for (int i = f.offset; i < f.offset + fieldWidth(f.encoding); ++i) {
                EXPECT_EQ(readers.count(i), 0u) << "byte " << i << " read by slots " << readers[i] << " and " << f.slot;
                readers[i] = f.slot;
            }
        }
        // Every byte from 20 to lastIndex must be read exactly once, except the listed unread
        // bytes, which must be read by no field.
        for (int i = 20; i <= c.lastIndex; ++i)
            EXPECT_EQ(readers.count(i), c.unread.count(i) ? 0u : 1u) << "byte " << i;
        // Together with the next check, no field may read below byte 20 or past lastIndex, which
        // the loop above does not cover.
        EXPECT_EQ(readers.begin()->first, 20);
        EXPECT_EQ(readers.rbegin()->first, c.lastIndex);
    }
}

// Each type's number, type byte, heading and tab caption must round-trip. The type byte is the
// number plus two, e.g. Obdh is number 3 with byte 5.
TEST(Catalogue, TypeTables) {
    const struct {
        FrameType type;
        int number, typeByte;
        const char* heading;
        const char* tab;
    } cases[] = {
        {FrameType::General, 1, 3, "type 1 (General)", "General"},
        {FrameType::Power, 2, 4, "type 2 (Power)", "Power"},
        {FrameType::Obdh, 3, 5, "type 3 (OBDH)", "OBDH"},
        {FrameType::Aocs, 4, 6, "type 4 (AOCS and sensor/actuator)", "AOCS"},
        {FrameType::FdirTmtc, 5, 7, "type 5 (FDIR and TMTC)", "FDIR/TMTC"},
    };
    for (const auto& c : cases) {
        // frameTypeInfo(type).type must name the same type it was looked up with.
        EXPECT_EQ(typeNumber(c.type), c.number);
        EXPECT_EQ(frameTypeInfo(c.type).type, c.type);
        EXPECT_EQ(typeByteOf(c.type), c.typeByte);
        // typeOfTypeByte must invert typeByteOf for every valid type.
        EXPECT_EQ(typeOfTypeByte(c.typeByte), c.type);
        EXPECT_EQ(typeHeading(c.type), c.heading);
        EXPECT_EQ(typeTabCaption(c.type), c.tab);
    }
    // These values must all give no type: values below 3 and above 7, 0xFF, and 0x13, 0x103 and
    // 0x106. The last three have 3 or 6 in their low four or eight bits, so a look-up that cut the
    // value down to those bits would wrongly find a type.
    for (int b : {-1, 0, 1, 2, 8, 9, 0x13, 0xFF, 0x103, 0x106}) EXPECT_EQ(typeOfTypeByte(b), std::nullopt) << b;
    // The range tests, slot by slot.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // Slots 0 to 38 map to number 3, 39 to 84 to number 1, slot 85 to frameTypeFromNumber(0),
        // 86 to 144 to number 2, 145 to 187 to number 4, and the rest to number 5. For example,
        // slot 100 expects number 2, which is Power.
        const std::optional<FrameType> expected =
            frameTypeFromNumber(slot <= 38 ? 3 : slot <= 84 ? 1 : slot == 85 ? 0 : slot <= 144 ? 2 : slot <= 187 ? 4 : 5);
        EXPECT_EQ(typeOfSlot(slot), expected) << slot;
    }
}

}  // namespace
}  // namespace orvek
